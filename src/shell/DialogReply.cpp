#include "shell/DialogReply.h"

#include "core/Prompts.h"
#include "link/SerialLink.h"

namespace qd {

bool reachedModule(QWidget* dialog, const SerialLink& link, const Reply& reply) {
    switch (reply.outcome) {
    case Outcome::Complete:
    case Outcome::TimedOut:
        return true;
    case Outcome::Aborted:
        return false;
    case Outcome::Refused:
        // A dialog's handler holds the port, so only a closed port refuses it.
        if (!link.portOpen()) inform(dialog, QStringLiteral("端口未打开"), QString(), Prompts::Icon::Warning);
        return false;
    case Outcome::DeviceLost:
        inform(dialog, link.errorString(), QString(), Prompts::Icon::Warning);
        return false;
    }
    return false;
}

} // namespace qd
