/*
 * Builds the user's message for a keyboard-line input device that could not be opened, picking a
 * reason and, for some errno values, a remedy.
 */
#include "LineMessage.h"

#include <cerrno>
#include <cstring>

#include "platform/PortWire.h"

namespace pallix::porthelper {

std::string lineMissingMessage(int error, const std::string& where) {
    std::string reason;
    std::string remedy;
    // A missing device (ENODEV or ENOENT) names the controller port's phys string rather than
    // `where`, since no device file was found.
    if (error == ENODEV || error == ENOENT) {
        reason = std::string(
                     "this system has no input device on the keyboard controller's first "
                     "port (") +
                 portwire::kLinePhys + ")";
        remedy =
            "The kernel makes that device when it finds a keyboard on the PS/2 keyboard port: "
            "plug the encoder, with the keyboard behind it, into that port before the PC starts.";
    } else if (error == EACCES || error == EPERM) {
        reason = "the port service was refused the line's input device " + where + " (" +
                 std::strerror(error) + ")";
        remedy = kServiceRemedy;
    } else {
        // Any other error gets no remedy, so the message ends after its reason.
        reason = "the line's input device " + where + " could not be opened (" +
                 std::strerror(error) + ")";
    }
    std::string message =
        "The uploader cannot read the encoder's replies from the keyboard line: " + reason + ".";
    // A blank line separates the remedy when one applies.
    if (!remedy.empty()) message += "\n\n" + remedy;
    return message;
}

}  // namespace pallix::porthelper
