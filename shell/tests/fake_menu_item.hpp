// A menu item that records what the shell sets on it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tray.hpp"

namespace murmel::testing {

// Each setter overwrites a public field and the getters read those fields back, so a test can set
// a starting value directly and later compare what the shell left there.
class FakeMenuItem : public deskview::MenuItem {
  public:
    explicit FakeMenuItem(std::string id) : id_(std::move(id)) {}
    const std::string& id() const override { return id_; }
    std::string current_label() const override { return label; }
    bool is_enabled() const override { return enabled; }
    bool is_checked() const override { return checked; }
    std::string accelerator_label() const override { return accelerator.value_or(""); }
    void set_label(const std::string& text) override {
        label = text;
        // The label is stored before the hook runs, so a hook that reads it sees the new text. An
        // empty std::function would throw when called, hence the test.
        if (on_label) on_label(text);
    }
    void set_enabled(bool value) override { enabled = value; }
    void set_checked(bool value) override { checked = value; }
    bool set_accelerator(const std::optional<std::string>& text) override {
        accelerator = text;
        return true;
    }

    std::string label;
    bool enabled = true;
    bool checked = false;
    std::optional<std::string> accelerator;
    std::function<void(const std::string&)> on_label;

  private:
    std::string id_;
};

}  // namespace murmel::testing
