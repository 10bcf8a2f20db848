// One value per type, registered once and shared by every thread for the life of the app.
#pragma once

#include <any>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace deskview {

class StateRegistry {
  public:
    // Registers a value of type T. A second registration of the same type keeps the first
    // value and returns false, so a value handed out earlier never changes under its users.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    template <class T>
    std::shared_ptr<T> try_get() const {
        std::lock_guard lock(mutex_);
        auto it = values_.find(std::type_index(typeid(T)));
        if (it == values_.end()) return nullptr;
        return std::any_cast<std::shared_ptr<T>>(it->second);
    }

    // Looking up a type that was never registered is a programming error.
    template <class T>
    std::shared_ptr<T> get() const {
        auto value = try_get<T>();
        if (!value) {
            std::fprintf(stderr, "state of type %s was never registered\n", typeid(T).name());
            std::abort();
        }
        return value;
    }

  private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::any> values_;
};

}  // namespace deskview
