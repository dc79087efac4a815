#pragma once

namespace qd {

// Qt's own texts (file dialogs, standard buttons, context menus of text boxes) in Chinese like the
// rest of the tool, whatever the system's language. Needs a Q(Core)Application; false when Qt's
// translation files are not installed (the texts then stay in English).
bool installQtTranslations();

} // namespace qd
