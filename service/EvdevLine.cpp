// The kernel's input device of the keyboard line: the evdev device whose place in the system
// (sysfs `phys`) is the keyboard controller's first port. The only place in the project that
// opens an input device.
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "LineDevice.h"
#include "platform/PortWire.h"

namespace pallix::porthelper {

namespace {

constexpr char kInputClass[] = "/sys/class/input";

// "eventN" and nothing else, so that only a device file of /dev/input/ is ever opened.
bool isEventName(const char* name) {
    if (std::strncmp(name, "event", 5) != 0 || name[5] == '\0') return false;
    for (const char* c = name + 5; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

std::string firstLine(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    char text[128];
    const ssize_t size = read(fd, text, sizeof text - 1);
    close(fd);
    if (size <= 0) return {};
    std::string line(text, static_cast<std::size_t>(size));
    return line.substr(0, line.find('\n'));
}

class EvdevLine : public LineDevice {
public:
    ~EvdevLine() override {
        if (fd_ >= 0) close(fd_);
    }

    int open(std::string& where) override {
        where = std::string(kInputClass) + "/event*/device/phys = " + portwire::kLinePhys;
        DIR* dir = opendir(kInputClass);
        if (!dir) return ENODEV;
        std::vector<std::string> names;
        while (const dirent* entry = readdir(dir))
            if (isEventName(entry->d_name) &&
                firstLine(std::string(kInputClass) + "/" + entry->d_name + "/device/phys") ==
                    portwire::kLinePhys)
                names.emplace_back(entry->d_name);
        closedir(dir);
        if (names.empty()) return ENODEV;
        where = "/dev/input/" + names.front();
        const int fd =
            ::open(where.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
        if (fd < 0) return errno;
        // The device file must be the device that sysfs named a moment ago.
        struct stat info {};
        char phys[64] = {};
        if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) ||
            ioctl(fd, EVIOCGPHYS(sizeof phys - 1), phys) < 0 ||
            std::strcmp(phys, portwire::kLinePhys) != 0) {
            close(fd);
            return ENODEV;
        }
        fd_ = fd;
        return 0;
    }

    int descriptor() const override { return fd_; }

    int grab(bool exclusive) override {
        return ioctl(fd_, EVIOCGRAB, exclusive ? 1 : 0) == 0 ? 0 : errno;
    }

    std::optional<bool> keyDown() override {
        unsigned char keys[KEY_MAX / 8 + 1] = {};
        if (ioctl(fd_, EVIOCGKEY(sizeof keys), keys) < 0) return std::nullopt;
        for (unsigned char byte : keys)
            if (byte != 0) return true;
        return false;
    }

private:
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<LineDevice> makeLineDevice() {
    return std::make_unique<EvdevLine>();
}

}  // namespace pallix::porthelper
