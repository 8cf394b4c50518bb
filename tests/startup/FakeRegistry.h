/*
 * Stands in for the Registry interface in tests: a map from lower-cased key path to that key's
 * values, plus a table of open handles. A key exists only once a test adds it, because openKey
 * never creates one. setValue and deleteValue reach a key only through a handle from openKey, and
 * closeKey forgets it. The counters and lastAccess let a test check that opens and closes pair up,
 * and which access was asked for.
 */
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace pallix::test {

// The registry in memory: the keys a test creates, each holding values of any type. Names of
// keys and values are matched without regard to case. Counts opens and closes.
class FakeRegistry : public Registry {
public:
    // Type code and raw bytes as stored, compared as a whole so a test checks both at once.
    struct Value {
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        friend bool operator==(const Value&, const Value&) = default;
    };
    using Values = std::map<std::string, Value>;  // by lower-case name

    static std::string lower(std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    }

    // Creates the key with no values; adding an existing key leaves its values as they are.
    void addKey(const std::string& subkey) { keys[lower(subkey)]; }
    bool hasKey(const std::string& subkey) const { return keys.count(lower(subkey)) == 1; }
    const Values& values(const std::string& subkey) const { return keys.at(lower(subkey)); }

    std::int32_t openKey(RegKey root, const std::string& subkey, std::uint32_t access,
                         RegKey& key) override {
        if (root != kHKeyCurrentUser) return reg::kErrorInvalidHandle;
        if (!hasKey(subkey)) return reg::kErrorFileNotFound;
        ++opens;
        lastAccess = access;
        // Handles count up from 100 and are never reused, so a closed handle cannot reach a key
        // opened later.
        key = next++;
        open[key] = lower(subkey);
        return reg::kSuccess;
    }
    std::int32_t setValue(RegKey key, const std::string& valueName, std::uint32_t type,
                          const std::vector<std::uint8_t>& data) override {
        if (open.count(key) == 0) return reg::kErrorInvalidHandle;
        keys[open[key]][lower(valueName)] = {type, data};
        return reg::kSuccess;
    }
    std::int32_t deleteValue(RegKey key, const std::string& valueName) override {
        if (open.count(key) == 0) return reg::kErrorInvalidHandle;
        return keys[open[key]].erase(lower(valueName)) == 1 ? reg::kSuccess
                                                            : reg::kErrorFileNotFound;
    }
    // Counted even for an unknown handle, so closes counts calls, not successful closes.
    std::int32_t closeKey(RegKey key) override {
        ++closes;
        return open.erase(key) == 1 ? reg::kSuccess : reg::kErrorInvalidHandle;
    }

    std::map<std::string, Values> keys;
    std::map<RegKey, std::string> open;
    RegKey next = 100;
    int opens = 0;
    int closes = 0;
    std::uint32_t lastAccess = 0;
};

}  // namespace pallix::test
