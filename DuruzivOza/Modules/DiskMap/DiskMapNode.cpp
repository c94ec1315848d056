#include "Modules/DiskMap/DiskMapNode.h"

namespace duruzivoza {

DiskMapNode::DiskMapNode() : DiskMapNode(std::nullopt, std::string(), 0, Kind::file(), {}, {}, true) {}

DiskMapNode::DiskMapNode(std::optional<std::filesystem::path> url, std::string name, std::int64_t allocatedBytes,
                         Kind kind, std::vector<DiskMapNode> children, std::vector<DiskMapOmission> omissions,
                         bool isComplete, std::optional<Identity> identity)
    : data_(std::make_shared<const Data>(Data{url ? url->string() : std::string(), url.has_value(), std::move(name),
                                              allocatedBytes, kind, std::move(children), std::move(omissions),
                                              isComplete, std::move(identity)})) {}

DiskMapNode DiskMapNode::atPath(std::string url, std::string name, std::int64_t allocatedBytes, Kind kind,
                                std::vector<DiskMapNode> children, std::vector<DiskMapOmission> omissions,
                                bool isComplete, std::optional<Identity> identity) {
    return DiskMapNode(
        std::make_shared<const Data>(Data{std::move(url), true, std::move(name), allocatedBytes, kind,
                                          std::move(children), std::move(omissions), isComplete, std::move(identity)}));
}

std::optional<ScanIdentity> DiskMapNode::scanIdentity() const {
    const auto& identity = data_->identity;
    if (!data_->hasURL || !identity || !identity->canonicalParent) {
        return std::nullopt;
    }
    ScanIdentity scanIdentity;
    scanIdentity.path = std::filesystem::path(data_->urlText);
    scanIdentity.device = identity->device;
    scanIdentity.inode = identity->inode;
    scanIdentity.kind = identity->kind;
    scanIdentity.canonicalParent = std::filesystem::path(*identity->canonicalParent);
    scanIdentity.birthTime = identity->birthTime;
    scanIdentity.changeTime = identity->changeTime;
    return scanIdentity;
}

std::optional<std::filesystem::path> DiskMapNode::url() const {
    if (!data_->hasURL) {
        return std::nullopt;
    }
    return std::filesystem::path(data_->urlText);
}

std::string DiskMapNode::id() const {
    if (data_->hasURL) {
        return data_->urlText;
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
    return a.hasURL == b.hasURL && a.urlText == b.urlText && a.name == b.name && a.allocatedBytes == b.allocatedBytes &&
           a.kind == b.kind && a.isComplete == b.isComplete && a.identity == b.identity && a.omissions == b.omissions &&
           a.children == b.children;
}

} // namespace duruzivoza
