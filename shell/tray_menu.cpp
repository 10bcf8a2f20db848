#include "tray_menu.hpp"

#include <array>
#include <variant>

#include "shell_texts.hpp"

namespace murmel {

using deskview::MenuItemSpec;
using Kind = deskview::MenuItemSpec::Kind;

// Needs no lock, as no other thread can hold the object yet. The item handles are filled later by
// attach_items.
TrayMenuState::TrayMenuState(std::string version_text, UpdateState initial_update_state)
    : version(std::move(version_text)), update_state_(std::move(initial_update_state)) {}

// Returns a copy, so the caller's string stays valid when another thread sets the language, though
// it may be out of date by then.
std::string TrayMenuState::lang() const {
    std::lock_guard lock(lang_mutex_);
    return lang_;
}

void TrayMenuState::set_lang(std::string lang) {
    std::lock_guard lock(lang_mutex_);
    lang_ = std::move(lang);
}

// Has a mutex separate from the language's, so reading both is not one atomic step and a render
// may see the language change in between.
UpdateState TrayMenuState::update_state() const {
    std::lock_guard lock(update_mutex_);
    return update_state_;
}

void TrayMenuState::set_update_state(UpdateState state) {
    std::lock_guard lock(update_mutex_);
    update_state_ = std::move(state);
}

SleepStatus TrayMenuState::sleep() const {
    std::lock_guard lock(sleep_mutex_);
    return sleep_;
}

void TrayMenuState::set_sleep(SleepStatus status) {
    std::lock_guard lock(sleep_mutex_);
    sleep_ = status;
}

std::vector<MenuItemSpec> tray_menu_spec(const std::string& version_label,
                                         bool start_at_login_checked) {
    const auto item = [](std::string label, bool enabled = true,
                         std::optional<std::string> accelerator = std::nullopt) {
        MenuItemSpec spec;
        spec.label = std::move(label);
        spec.enabled = enabled;
        spec.accelerator = std::move(accelerator);
        return spec;
    };
    const auto check = [](std::string id, std::string label, bool checked) {
        MenuItemSpec spec;
        spec.kind = Kind::Check;
        spec.id = std::move(id);
        spec.label = std::move(label);
        spec.checked = checked;
        return spec;
    };
    MenuItemSpec separator;
    separator.kind = Kind::Separator;

    MenuItemSpec language;
    language.kind = Kind::Submenu;
    language.label = "Language";
    language.children = {check(kLangKoId, "한국어", false), check(kLangEnId, "English", false)};

    MenuItemSpec sleep;
    sleep.kind = Kind::Submenu;
    sleep.label = text(TextId::SleepTimer, false);
    sleep.children.push_back(item(sleep_status_text({}, false), false));
    sleep.children.push_back(separator);
    for (const int minutes : kSleepChoiceMinutes) {
        sleep.children.push_back(item(sleep_choice_label(minutes, false)));
    }
    sleep.children.push_back(separator);
    sleep.children.push_back(item(text(TextId::SleepOff, false), false));

    return {
        item("Show Window", true, "CmdOrCtrl+Shift+Space"),
        item("Session History"),
        item("Sound Mixer"),
        sleep,
        separator,
        check("", "Start at Login", start_at_login_checked),
        language,
        separator,
        item("Update status", false),
        item(version_label, false),
        item("Check for Updates"),
        separator,
        item("Settings...", true, "CmdOrCtrl+Comma"),
        item("Quit"),
    };
}

void attach_items(TrayMenuState& state, const std::vector<ItemHandle>& items) {
    // Depth-first menu order without separators; must follow tray_menu_spec.
    std::vector<ItemHandle*> slots = {&state.show_window, &state.session_history,
                                      &state.sound_mixer, &state.sleep_menu, &state.sleep_status};
    for (ItemHandle& choice : state.sleep_choices) slots.push_back(&choice);
    for (ItemHandle* slot :
         {&state.sleep_off, &state.start_at_login, &state.language, &state.korean, &state.english,
          &state.update_status, &state.version_item, &state.check_for_updates, &state.settings,
          &state.quit}) {
        slots.push_back(slot);
    }
    for (std::size_t i = 0; i < slots.size() && i < items.size(); ++i) *slots[i] = items[i];
}

std::string sleep_choice_label(int minutes, bool korean) {
    if (minutes == 0) return text(TextId::SleepFocusEnd, korean);
    if (minutes == 120) return text(TextId::SleepTwoHours, korean);
    return text(TextId::SleepMinutes, korean, std::to_string(minutes));
}

std::string sleep_status_text(const SleepStatus& status, bool korean) {
    switch (status.phase) {
        case SleepStatus::Phase::Running:
            return text(TextId::SleepStopsIn, korean, std::to_string(status.minutes));
        case SleepStatus::Phase::Fading:
            return text(TextId::SleepFading, korean);
        case SleepStatus::Phase::Off:
            break;
    }
    return text(TextId::SleepNotSet, korean);
}

void apply_sleep_status(TrayMenuState& state, SleepStatus status) {
    state.set_sleep(status);
    const bool korean = state.lang() == "ko";
    state.sleep_menu->set_label(text(TextId::SleepTimer, korean));
    state.sleep_status->set_label(sleep_status_text(status, korean));
    for (std::size_t i = 0; i < kSleepChoiceMinutes.size(); ++i) {
        state.sleep_choices[i]->set_label(sleep_choice_label(kSleepChoiceMinutes[i], korean));
    }
    state.sleep_off->set_label(text(TextId::SleepOff, korean));
    state.sleep_off->set_enabled(status.phase != SleepStatus::Phase::Off);
}

std::string version_label(const std::string& lang, const std::string& version) {
    return text(TextId::VersionLabel, lang == "ko", version);
}

namespace {

// The update items' texts for each state, in one language.
struct UpdateTextsIn {
    bool korean;

    UpdateTexts operator()(const UpdateChecking&) const {
        return {text(TextId::UpdateChecking, korean), text(TextId::CheckForUpdates, korean),
                std::nullopt};
    }
    UpdateTexts operator()(const UpdateAvailable& s) const {
        return {text(TextId::UpdateAvailableStatus, korean, s.version),
                text(TextId::InstallUpdate, korean, s.version), std::nullopt};
    }
    UpdateTexts operator()(const UpdateDownloading& s) const {
        return {text(TextId::Downloading, korean, std::to_string(s.percent)), std::nullopt, false};
    }
    UpdateTexts operator()(const UpdateUpToDate&) const {
        return {text(TextId::UpToDate, korean), text(TextId::CheckForUpdates, korean), true};
    }
    UpdateTexts operator()(const UpdateFailed&) const {
        return {text(TextId::UpdateCheckFailed, korean), text(TextId::RetryUpdateCheck, korean),
                true};
    }
    // The action item still opens the About section, which says the same.
    UpdateTexts operator()(const UpdatesOff&) const {
        return {text(TextId::UpdatesOff, korean), text(TextId::CheckForUpdates, korean), true};
    }
};

}  // namespace

UpdateTexts update_texts(const UpdateState& state, bool korean) {
    return std::visit(UpdateTextsIn{korean}, state);
}

void apply_update_state(const deskview::StateRegistry& registry, UpdateState state) {
    auto tray = registry.try_get<TrayMenuState>();
    if (!tray) return;
    tray->set_update_state(std::move(state));
    for (;;) {
        const std::string lang = tray->lang();
        const UpdateTexts texts = update_texts(tray->update_state(), lang == "ko");
        tray->update_status->set_label(texts.status);
        if (texts.action) tray->check_for_updates->set_label(*texts.action);
        if (texts.action_enabled) tray->check_for_updates->set_enabled(*texts.action_enabled);
        if (tray->lang() == lang) return;
    }
}

std::string get_current_lang(const deskview::StateRegistry& registry) {
    auto state = registry.try_get<TrayMenuState>();
    return state ? state->lang() : "en";
}

void sync_language_tray(const deskview::StateRegistry& registry, const std::string& lang) {
    auto state = registry.try_get<TrayMenuState>();
    if (!state) return;
    state->korean->set_checked(lang == "ko");
    state->english->set_checked(lang == "en");
    state->set_lang(lang);
    state->version_item->set_label(version_label(lang, state->version));
    apply_sleep_status(*state, state->sleep());
    apply_update_state(registry, state->update_state());
}

void update_tray_menu(TrayMenuState& state, const TrayLabels& labels, const std::string& lang) {
    // Labels built for another language than the one the tray holds are stale.
    if (lang != state.lang()) return;
    state.show_window->set_label(labels.show_window);
    state.session_history->set_label(labels.session_history);
    state.sound_mixer->set_label(labels.sound_mixer);
    state.settings->set_label(labels.settings);
    state.start_at_login->set_label(labels.start_at_login);
    state.language->set_label(labels.language);
    state.quit->set_label(labels.quit);
}

void update_shortcut_display(TrayMenuState& state, const std::string& shortcut) {
    state.show_window->set_label(text(TextId::ShowWindow, state.lang() == "ko"));
    std::string accelerator = shortcut;
    const std::string long_form = "CommandOrControl";
    for (auto at = accelerator.find(long_form); at != std::string::npos;
         at = accelerator.find(long_form, at)) {
        accelerator.replace(at, long_form.size(), "CmdOrCtrl");
    }
    state.show_window->set_accelerator(accelerator);
}

namespace {

using deskview::ArgType;
using deskview::Json;

// Call only after check_labels has passed, as the fields are read without a test. The values are
// positional and all strings, so a swapped pair would compile and mislabel the menu.
TrayLabels labels_from_json(const Json& labels) {
    return {labels["show_window"], labels["session_history"], labels["sound_mixer"],
            labels["settings"],    labels["start_at_login"],  labels["language"],
            labels["quit"]};
}

// The seven label fields must all be strings; other keys are ignored.
std::string check_labels(const Json& labels) {
    // Reports the first bad field by name; an empty result means that all are valid.
    for (const char* field : {"show_window", "session_history", "sound_mixer", "settings",
                              "start_at_login", "language", "quit"}) {
        if (!labels.contains(field) || !labels[field].is_string()) {
            return std::string("update_tray_menu: labels.") + field + " must be a string";
        }
    }
    return {};
}

std::optional<SleepStatus::Phase> sleep_phase(const std::string& name) {
    if (name == "off") return SleepStatus::Phase::Off;
    if (name == "running") return SleepStatus::Phase::Running;
    if (name == "fading") return SleepStatus::Phase::Fading;
    return std::nullopt;
}

// The longest sleep timer the page starts is 720 minutes.
constexpr int kMaxSleepMinutes = 720;

}  // namespace

void register_tray_commands(deskview::CommandRouter& router,
                            const deskview::StateRegistry& registry) {
    router.add("sync_language_tray", {{"lang", ArgType::String}},
               [&registry](const deskview::Invocation& call) -> deskview::Result<Json> {
                   sync_language_tray(registry, call.args["lang"].get<std::string>());
                   return Json(nullptr);
               });
    router.add("update_tray_menu", {{"labels", ArgType::Object}, {"lang", ArgType::String}},
               [&registry](const deskview::Invocation& call) -> deskview::Result<Json> {
                   const Json& labels = call.args["labels"];
                   if (auto problem = check_labels(labels); !problem.empty()) {
                       return deskview::make_error(problem);
                   }
                   if (auto state = registry.try_get<TrayMenuState>()) {
                       update_tray_menu(*state, labels_from_json(labels),
                                        call.args["lang"].get<std::string>());
                   }
                   return Json(nullptr);
               });
    router.add("update_shortcut_display",
               {{"shortcut", ArgType::String}, {"label", ArgType::String}},
               [&registry](const deskview::Invocation& call) -> deskview::Result<Json> {
                   if (auto state = registry.try_get<TrayMenuState>()) {
                       update_shortcut_display(*state, call.args["shortcut"].get<std::string>());
                   }
                   return Json(nullptr);
               });
    router.add(
        "update_sleep_status", {{"phase", ArgType::String}, {"minutes", ArgType::Integer}},
        [&registry](const deskview::Invocation& call) -> deskview::Result<Json> {
            const auto phase = sleep_phase(call.args["phase"].get<std::string>());
            const auto minutes = call.args["minutes"].get<std::int64_t>();
            if (!phase) {
                return deskview::make_error(
                    "update_sleep_status: phase must be off, running or fading");
            }
            if (minutes < 0 || minutes > kMaxSleepMinutes) {
                return deskview::make_error("update_sleep_status: minutes must be from 0 to 720");
            }
            if (auto state = registry.try_get<TrayMenuState>()) {
                apply_sleep_status(*state, {*phase, static_cast<int>(minutes)});
            }
            return Json(nullptr);
        });
}

}  // namespace murmel
