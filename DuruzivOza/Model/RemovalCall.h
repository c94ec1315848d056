#pragma once

#include "Model/DockerCall.h"
#include "Model/RemovalCommand.h"

#include <string>
#include <variant>

namespace duruzivoza {

// One external step of a removal: a program run or a container-engine call.
class RemovalCall {
public:
    using Value = std::variant<RemovalCommand, DockerCall>;

    // Copied, moved and compared out of line: this record sits in every row,
    // and building the variant's operations inline in each file that copies a
    // row was a large share of the whole build.
    RemovalCall(const RemovalCall&);
    RemovalCall(RemovalCall&&) noexcept;
    RemovalCall& operator=(const RemovalCall&);
    RemovalCall& operator=(RemovalCall&&) noexcept;
    ~RemovalCall();

    RemovalCall(RemovalCommand command) : value_(std::move(command)) {}
    RemovalCall(DockerCall call) : value_(std::move(call)) {}

    const Value& value() const { return value_; }
    const RemovalCommand* command() const { return std::get_if<RemovalCommand>(&value_); }
    const DockerCall* docker() const { return std::get_if<DockerCall>(&value_); }

    // The engine call's stored label, or the command's label.
    std::string label() const;

    friend bool operator==(const RemovalCall&, const RemovalCall&);

private:
    Value value_;
};

} // namespace duruzivoza
