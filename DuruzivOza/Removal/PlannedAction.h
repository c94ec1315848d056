#pragma once

#include <string>

namespace duruzivoza {

// What the removal runner will do with one entry of a plan, or why it will
// leave the entry alone.
class PlannedAction {
public:
    enum class Kind {
        run,                      // run the entry's calls (commands or container-engine calls); carries a label
        blocked,                  // a precondition recorded at scan time is not met; carries its statement
        unavailableInThisVersion, // a method the engine does not carry out; carries the reason
        notRemovable,             // nothing can be removed; carries the reason
        trash,                    // the paths go to the Trash
        delete_,                  // the paths are deleted for good
    };

    static PlannedAction run(std::string label) { return {Kind::run, std::move(label)}; }
    static PlannedAction blocked(std::string reason) { return {Kind::blocked, std::move(reason)}; }
    static PlannedAction unavailableInThisVersion(std::string reason) {
        return {Kind::unavailableInThisVersion, std::move(reason)};
    }
    static PlannedAction notRemovable(std::string reason) { return {Kind::notRemovable, std::move(reason)}; }
    static PlannedAction trash() { return {Kind::trash, {}}; }
    static PlannedAction delete_() { return {Kind::delete_, {}}; }

    Kind kind() const { return kind_; }
    // The label or reason a case carries; empty for trash and delete.
    const std::string& text() const { return text_; }

    // run, trash and delete remove something.
    bool isExecutable() const { return kind_ == Kind::run || kind_ == Kind::trash || kind_ == Kind::delete_; }

    // The carried text, or the localized name of a Trash move or a deletion.
    std::string label() const;

    friend bool operator==(const PlannedAction&, const PlannedAction&) = default;

private:
    PlannedAction(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::string text_;
};

} // namespace duruzivoza
