#pragma once
#include "link/TrafficTap.h"

#include <QList>
#include <functional>

// The frames the traffic tap reports while this lives. `seen` runs with each frame, inside its exchange
// (a request as it goes out, its reply as the exchange ends): it may take note or queue work for the
// event loop, never wait.
class TapLog {
public:
    TapLog() {
        id_ = qd::TrafficTap::addListener([this](const qd::FrameEvent& e) {
            frames.append(e);
            frames.last().window = nullptr;
            if (seen) seen(e);
        });
    }
    ~TapLog() { qd::TrafficTap::removeListener(id_); }
    TapLog(const TapLog&) = delete;
    TapLog& operator=(const TapLog&) = delete;

    QList<qd::FrameEvent> replies() const {
        QList<qd::FrameEvent> out;
        for (const qd::FrameEvent& e : frames)
            if (e.direction == qd::FrameDirection::Received) out.append(e);
        return out;
    }

    QList<qd::FrameEvent> frames;
    std::function<void(const qd::FrameEvent&)> seen;

private:
    int id_ = -1;
};
