#pragma once

// Installs the message-box form of the message hook: a QMessageBox with the caption, text,
// buttons and icon the core asked for, owned by the modal window on top (else the active
// window) when there is one.
void InstallMessageBoxHandler();
