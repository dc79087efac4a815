#pragma once
#include "link/ExchangeFrame.h"

class QWidget;

namespace qd {

class SerialLink;

// True when the request went out and the module had its time: the caller judges the reply. Otherwise
// the dialog has said why nothing reached the module (the port is closed or the device went away) and
// the caller stops. Aborted (the dialog closed during the wait) says nothing: the dialog may not be
// touched any more.
bool reachedModule(QWidget* dialog, const SerialLink& link, const Reply& reply);

} // namespace qd
