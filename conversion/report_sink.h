// Where the conversion library's reports go, so that it needs nothing of
// the program that shows or files them: messages for a person (rfxdump's
// standard error) and lines of a JSON Lines file (rfxdump's --report).
#pragma once

#include <string>

namespace zazid::rfxdump {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // One message about the input being converted.
    virtual void message(const std::string &text) = 0;
};

class LineSink {
public:
    virtual ~LineSink() = default;
    // One line: a JSON object without its line end.
    virtual void add(const std::string &object) = 0;
};

}  // namespace zazid::rfxdump
