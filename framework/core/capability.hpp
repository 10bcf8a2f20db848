// Which facility operations the pages of which windows may call.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace deskview {

struct Capability {
    std::string identifier;
    std::set<std::string> windows;     // window labels, matched exactly
    std::set<std::string> operations;  // facility operation names, e.g. "store|get"
};

class Permissions {
  public:
    Permissions() = default;
    explicit Permissions(std::vector<Capability> capabilities)
        : capabilities_(std::move(capabilities)) {}

    bool allows(const std::string& window_label, const std::string& operation) const;

  private:
    std::vector<Capability> capabilities_;
};

}  // namespace deskview
