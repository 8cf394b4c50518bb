#pragma once

#include <string>

#include "PortIo.h"

namespace pallix::porthelper {

// Asks for exactly the keyboard controller's two ports, the data port and the status port, and
// none between them. 0 when both were granted, else the errno value of the refusal.
int requestPorts(PortIo& io);

// The mode that the text of the kernel's lockdown file marks as chosen ("none [integrity]
// confidentiality" gives "integrity"). Empty when the kernel is not locked down ("[none]"), the
// text marks no mode, or there was no text (a kernel without lockdown has no such file).
std::string lockdownMode(const std::string& text);

// The first bytes of a small file (a kernel file in /sys or /proc); empty when it cannot be read.
std::string readSmallFile(const std::string& path);

// The name of the user with this id, or empty when it has none.
std::string userName(unsigned id);

// Why the ports were refused, as the helper found it.
struct Refusal {
    int error = 0;           // the errno value of the refusal
    std::string lockdown;    // the kernel's lockdown mode (lockdownMode), or empty
    std::string helperPath;  // the helper's own path
    std::string user;        // the name of the user who started it, or empty
};

// What the user is told: the reason, and the remedy that can help. A missing right is mended by
// giving the helper its right for root and the members of kPortGroup, and letting the user into
// that group; the kernel's lockdown and a system without port access cannot be mended with a
// right, and the message says so.
std::string noAccessMessage(const Refusal& refusal);

}  // namespace pallix::porthelper
