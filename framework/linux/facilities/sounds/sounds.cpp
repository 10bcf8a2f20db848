// The sounds facility: sounds|... operations over the SoundLibrary, GTK's native file chooser
// for sounds|choose, and the events that tell every page about changes and imports.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../../core/log.hpp"
#include "../../../core/xdg_dirs.hpp"
#include "app.hpp"
#include "sound_library.hpp"
#include "sounds_facility.hpp"

namespace deskview {
namespace {

constexpr const char* kLogSource = "sounds";
constexpr const char* kChanged = "sounds-changed";
constexpr const char* kProgress = "sounds-import-progress";
// More paths than anybody picks; a folder counts as one.
constexpr std::size_t kMostPaths = 1000;

class Sounds : public std::enable_shared_from_this<Sounds> {
  public:
    Sounds(App& app, std::shared_ptr<SoundLibrary> library,
           std::function<ChooserTexts()> chooser_texts)
        : app_(app), library_(std::move(library)), chooser_texts_(std::move(chooser_texts)) {}

    SoundLibrary& library() { return *library_; }

    // Runs on the blocking pool; done gets the report on the main thread.
    void import(std::vector<std::string> paths, std::function<void(const Json&)> done) {
        app_.runtime().spawn_blocking([self = shared_from_this(), paths = std::move(paths),
                                       done = std::move(done)] {
            const ImportReport report =
                self->library_->import(paths, [&self](const std::string& path, std::size_t index,
                                                      std::size_t total, double fraction) {
                    self->app_.emit(kProgress, Json{{"path", display_text(path)},
                                                    {"index", index},
                                                    {"total", total},
                                                    {"fraction", fraction}});
                });
            if (!report.added.empty()) self->tell_changed();
            self->app_.run_on_main([done, answer = report.to_json()] { done(answer); });
        });
    }

    // A change of the list, made on the blocking pool: answer(result) on the main thread, and
    // every page told when it succeeded.
    template <class Change>
    void change(Change change_list, Reply reply) {
        app_.runtime().spawn_blocking([self = shared_from_this(),
                                       change_list = std::move(change_list),
                                       reply = std::move(reply)] {
            Result<Json> result = change_list(*self->library_);
            if (result) self->tell_changed();
            self->app_.run_on_main([reply, result = std::move(result)] { reply(result); });
        });
    }

    void list(Reply reply) {
        app_.runtime().spawn_blocking([self = shared_from_this(), reply = std::move(reply)] {
            auto list = self->library_->list();
            Result<Json> result =
                list ? Result<Json>(list_json(*list)) : Result<Json>(list.error());
            self->app_.run_on_main([reply, result = std::move(result)] { reply(result); });
        });
    }

    void choose(const std::string& label, bool folders, Reply reply);

  private:
    void tell_changed() {
        if (auto list = library_->list()) app_.emit(kChanged, list_json(*list));
    }

    App& app_;
    std::shared_ptr<SoundLibrary> library_;
    std::function<ChooserTexts()> chooser_texts_;
};

// One open chooser, kept until it answers.
struct Chooser {
    std::shared_ptr<Sounds> sounds;
    Reply reply;
    GtkFileChooserNative* native = nullptr;
};

Json cancelled_report() {
    return Json{{"cancelled", true},
                {"added", Json::array()},
                {"already", Json::array()},
                {"skipped", 0},
                {"failed", Json::array()}};
}

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Chooser> chooser(static_cast<Chooser*>(data));
    std::vector<std::string> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* item = files; item != nullptr; item = item->next) {
            paths.emplace_back(static_cast<const char*>(item->data));
        }
        g_slist_free_full(files, g_free);
    }
    g_object_unref(chooser->native);
    if (paths.empty()) {
        chooser->reply(cancelled_report());
        return;
    }
    chooser->sounds->import(std::move(paths),
                            [reply = chooser->reply](const Json& report) { reply(report); });
}

void Sounds::choose(const std::string& label, bool folders, Reply reply) {
    Window* window = app_.window(label);
    auto* parent = window ? static_cast<GtkWindow*>(window->toolkit_window()) : nullptr;
    const ChooserTexts texts = chooser_texts_ ? chooser_texts_() : ChooserTexts{};
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        (folders ? texts.folder_title : texts.files_title).c_str(), parent,
        folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        texts.accept.c_str(), texts.cancel.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(native), TRUE);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(native), TRUE);
    if (!folders) {
        GtkFileFilter* audio = gtk_file_filter_new();
        gtk_file_filter_set_name(audio, texts.filter.c_str());
        gtk_file_filter_add_mime_type(audio, "audio/*");
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(native), audio);  // takes the reference
    }
    auto* chooser = new Chooser{shared_from_this(), std::move(reply), native};
    g_signal_connect(native, "response", G_CALLBACK(on_chooser_response), chooser);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

Result<std::vector<std::string>> paths_of(const Json& given) {
    if (given.size() > kMostPaths)
        return make_error("At most " + std::to_string(kMostPaths) + " paths at once");
    std::vector<std::string> paths;
    for (const Json& path : given) {
        if (!path.is_string()) return make_error("A path is not a string");
        const auto& text = path.get_ref<const std::string&>();
        if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
            return make_error("A path must be absolute: " + display_text(text));
        paths.push_back(text);
    }
    return paths;
}

Result<std::string> sound_id_of(const Json& args) {
    const auto& id = args["id"].get_ref<const std::string&>();
    if (id.rfind("custom-", 0) != 0) return make_error("Not an own sound: " + display_text(id));
    return id;
}

}  // namespace

Result<Operations> install_sounds(App& app, SoundsSettings settings) {
    const OperationsRecorder recorder(app.commands());
    auto sounds = std::make_shared<Sounds>(
        app,
        std::make_shared<SoundLibrary>(xdg_data_home() / app.config().identifier,
                                       settings.target_lufs),
        std::move(settings.chooser_texts));
    if (!app.state().manage(sounds)) return make_error("the sounds facility is installed already");

    app.commands().add_facility_async(
        "sounds|list", {}, [sounds](Invocation&&, Reply reply) { sounds->list(std::move(reply)); });
    app.commands().add_facility_async(
        "sounds|import", {{"paths", ArgType::Array}},
        [sounds](Invocation&& call, const Reply& reply) {
            auto paths = paths_of(call.args["paths"]);
            if (!paths) {
                reply(paths.error());
                return;
            }
            sounds->import(std::move(*paths), [reply](const Json& report) { reply(report); });
        });
    app.commands().add_facility_async(
        "sounds|choose", {{"folders", ArgType::Boolean}}, [sounds](Invocation&& call, Reply reply) {
            sounds->choose(call.window_label, call.args["folders"].get<bool>(), std::move(reply));
        });
    app.commands().add_facility_async(
        "sounds|rename", {{"id", ArgType::String}, {"name", ArgType::String}},
        [sounds](Invocation&& call, Reply reply) {
            auto id = sound_id_of(call.args);
            if (!id) {
                reply(id.error());
                return;
            }
            sounds->change(
                [id = *id, name = call.args["name"].get<std::string>()](
                    SoundLibrary& library) -> Result<Json> {
                    auto renamed = library.rename(id, name);
                    if (!renamed) return renamed.error();
                    return sound_json(*renamed);
                },
                std::move(reply));
        });
    app.commands().add_facility_async(
        "sounds|remove", {{"id", ArgType::String}}, [sounds](Invocation&& call, Reply reply) {
            auto id = sound_id_of(call.args);
            if (!id) {
                reply(id.error());
                return;
            }
            sounds->change(
                [id = *id](SoundLibrary& library) -> Result<Json> {
                    auto removed = library.remove(id);
                    if (!removed) return removed.error();
                    return Json{{"id", removed->first}, {"name", removed->second}};
                },
                std::move(reply));
        });
    return recorder.added();
}

Result<void> import_own_sounds(App& app, std::vector<std::string> paths,
                               std::function<void(const Json& report)> done) {
    auto sounds = app.state().try_get<Sounds>();
    if (!sounds) return make_error("the sounds facility is not installed");
    sounds->import(std::move(paths), std::move(done));
    return {};
}

Result<OwnSoundSource> own_sound_source(App& app, const std::string& id) {
    auto sounds = app.state().try_get<Sounds>();
    if (!sounds) return make_error("No own sounds here");
    auto list = sounds->library().list();
    if (!list) return list.error();
    const OwnSound* sound = list->find(id);
    if (sound == nullptr) return make_error("No own sound " + id);
    return OwnSoundSource{sounds->library().copy_of(*sound), sound->gain_db};
}

}  // namespace deskview
