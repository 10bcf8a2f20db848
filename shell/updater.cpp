#include "updater.hpp"

#include "tray_menu.hpp"

namespace murmel {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

UpdateTexts update_texts(const UpdateState& state, bool korean) {
    const auto pick = [korean](const char* en, const char* ko) {
        return std::string(korean ? ko : en);
    };
    return std::visit(
        Overloaded{
            [&](const UpdateChecking&) {
                return UpdateTexts{pick("… Checking for updates", "… 업데이트 확인 중"),
                                   pick("Check for Updates", "업데이트 확인"), std::nullopt};
            },
            [&](const UpdateAvailable& s) {
                return UpdateTexts{pick("⬆ Update available: v", "⬆ 업데이트 가능: v") + s.version,
                                   pick("Install update (v", "업데이트 설치 (v") + s.version + ")",
                                   std::nullopt};
            },
            [&](const UpdateDownloading& s) {
                return UpdateTexts{
                    pick("⬇ Downloading: ", "⬇ 다운로드 중: ") + std::to_string(s.percent) + "%",
                    std::nullopt, false};
            },
            [&](const UpdateUpToDate&) {
                return UpdateTexts{pick("✓ Up to date", "✓ 최신 버전"),
                                   pick("Check for Updates", "업데이트 확인"), true};
            },
            [&](const UpdateFailed&) {
                return UpdateTexts{pick("⚠ Update check failed", "⚠ 업데이트 확인 실패"),
                                   pick("Retry update check", "업데이트 다시 확인"), true};
            },
        },
        state);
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

}  // namespace murmel
