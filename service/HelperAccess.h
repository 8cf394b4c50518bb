#pragma once

#include <fcntl.h>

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

// The first bytes of a small file (a kernel file in /sys or /proc), a path relative to the open
// folder `folder` where one is given; empty when it cannot be read.
std::string readSmallFile(const std::string& path, int folder = AT_FDCWD);

// Why the ports were refused, as the helper found it.
struct Refusal {
    int error = 0;         // the errno value of the refusal
    std::string lockdown;  // the kernel's lockdown mode (lockdownMode), or empty
};

// What the user is told: the reason, and the remedy that can help. A missing right is the
// service's unit's to give (its capability); the kernel's lockdown and a system without port
// access cannot be mended with a right, and the message says so.
std::string noAccessMessage(const Refusal& refusal);

}  // namespace pallix::porthelper
