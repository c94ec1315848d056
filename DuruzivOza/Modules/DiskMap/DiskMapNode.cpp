#include "Modules/DiskMap/DiskMapNode.h"

namespace duruzivoza {

DiskMapNode::DiskMapNode() : DiskMapNode(std::nullopt, std::string(), 0, Kind::file(), {}, {}, true) {}

DiskMapNode::DiskMapNode(std::optional<std::filesystem::path> url, std::string name, std::int64_t allocatedBytes,
                         Kind kind, std::vector<DiskMapNode> children, std::vector<DiskMapOmission> omissions,
                         bool isComplete)
    : data_(std::make_shared<const Data>(Data{std::move(url), std::move(name), allocatedBytes, kind,
                                              std::move(children), std::move(omissions), isComplete})) {}

std::string DiskMapNode::id() const {
    if (data_->url) {
        return data_->url->string();
    }
    return "rest:" + data_->name;
}

bool DiskMapNode::isEnterable() const {
    return data_->kind.kindCase == Kind::Case::directory && !data_->children.empty();
}

std::optional<DiskMapNode> DiskMapNode::child(std::string_view name) const {
    for (const auto& candidate : data_->children) {
        if (candidate.name() == name) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool operator==(const DiskMapNode& left, const DiskMapNode& right) {
    if (left.data_ == right.data_) {
        return true;
    }
    const auto& a = *left.data_;
    const auto& b = *right.data_;
    return a.url == b.url && a.name == b.name && a.allocatedBytes == b.allocatedBytes && a.kind == b.kind &&
           a.isComplete == b.isComplete && a.omissions == b.omissions && a.children == b.children;
}

} // namespace duruzivoza
