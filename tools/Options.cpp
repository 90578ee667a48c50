// The option helpers the commands share.
#include "tools/Tool.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace orvane::tool {

int usageError(const Command &command, const std::string &message) {
    std::fflush(stdout);
    std::fprintf(stderr, "orvane %s: %s\nusage: orvane %s\n", command.name, message.c_str(), command.usage);
    return kUsage;
}

bool readAll(const std::string &path, std::string &bytes) {
    if (path == "-") {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return !std::cin.bad();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
    return !in.bad();
}

bool takeOption(Arguments &arguments, const std::string &name, std::string &value, std::string &error) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != name) continue;
        if (i + 1 >= arguments.size()) {
            error = name + " needs a value";
            return false;
        }
        value = arguments[i + 1];
        arguments.erase(arguments.begin() + static_cast<long>(i), arguments.begin() + static_cast<long>(i) + 2);
        return true;
    }
    return false;
}

bool takeOptions(Arguments &arguments, const std::string &name, std::vector<std::string> &values, std::string &error) {
    std::string value;
    while (takeOption(arguments, name, value, error)) values.push_back(value);
    return error.empty();
}

bool takeFlag(Arguments &arguments, const std::string &name) {
    bool found = false;
    for (std::size_t i = 0; i < arguments.size();) {
        if (arguments[i] == name) {
            arguments.erase(arguments.begin() + static_cast<long>(i));
            found = true;
        } else {
            ++i;
        }
    }
    return found;
}

bool wantsHelp(const Arguments &arguments) {
    for (const std::string &argument : arguments)
        if (argument == "--help" || argument == "-h") return true;
    return false;
}

const std::string *strayOption(const Arguments &arguments) {
    for (const std::string &argument : arguments)
        if (argument.size() > 1 && argument[0] == '-') return &argument;
    return nullptr;
}

}  // namespace orvane::tool
