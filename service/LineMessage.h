#pragma once

#include <string>

namespace pallix::porthelper {

// The message for the user when the keyboard line's input device could not be opened (`error`,
// an errno value, at `where`): why, and what to do where something can be done. What the
// uploader does instead is its own to say.
std::string lineMissingMessage(int error, const std::string& where);

// The remedy for a service that lacks what its unit gives it (its capability, the group of the
// input devices, its lock file): the package's units and files as they were installed.
inline constexpr char kServiceRemedy[] =
    "The port service gets its rights from its systemd unit pallix-port@.service, under its own "
    "account pallix-port. Install the package pallix-uploader again (sudo apt install "
    "--reinstall pallix-uploader), or, where its units were changed, see "
    "systemctl cat pallix-port@.service; then start the uploader again.";

}  // namespace pallix::porthelper
