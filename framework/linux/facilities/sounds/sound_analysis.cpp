#include "sound_analysis.hpp"

#include <ebur128.h>
#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

#include "../../../core/log.hpp"
#include "../mixer/gst_ptr.hpp"
#include "gobject_ptr.hpp"
#include "signal_connection.hpp"

namespace deskview {
namespace {

// The integrated loudness of silence is minus infinity; what JSON can hold instead.
constexpr double kSilenceLufs = -70.0;
constexpr auto kProgressEvery = std::chrono::milliseconds(250);

struct EbuDeleter {
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using EbuState = std::unique_ptr<ebur128_state, EbuDeleter>;

// Filled by the streaming threads; read once the pipeline has stopped.
struct Analysis {
    GstElement* audio_entry = nullptr;
    std::atomic<bool> audio_linked{false};
    std::atomic<bool> other_stream{false};
    double max_seconds = 0;
    const AnalysisProgress* progress = nullptr;
    std::chrono::steady_clock::time_point last_progress{};
    gint64 duration_ns = -1;
    EbuState ebu;
    int channels = 0;
    int rate = 0;
    std::uint64_t frames = 0;
    float peak = 0;
    std::optional<ImportError> failure;  // why the sink stopped the decode
};

void on_pad_added(GstElement* /*decodebin*/, GstPad* pad, gpointer data) {
    auto* out = static_cast<Analysis*>(data);
    GstCapsPtr caps(gst_pad_get_current_caps(pad));
    if (!caps) caps.reset(gst_pad_query_caps(pad, nullptr));
    const GstStructure* structure =
        gst_caps_is_empty(caps.get()) ? nullptr : gst_caps_get_structure(caps.get(), 0);
    if (!structure || !g_str_has_prefix(gst_structure_get_name(structure), "audio/")) {
        out->other_stream = true;
        return;
    }
    if (out->audio_linked.exchange(true)) return;
    GObjectPtr<GstPad> sink(gst_element_get_static_pad(out->audio_entry, "sink"));
    if (gst_pad_link(pad, sink.get()) != GST_PAD_LINK_OK) out->audio_linked = false;
}

std::string seconds_text(double seconds) {
    const auto whole = static_cast<long>(seconds);
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

GstFlowReturn on_new_sample(GstAppSink* sink, gpointer data) {
    auto* out = static_cast<Analysis*>(data);
    GstSamplePtr sample(gst_app_sink_pull_sample(sink));
    if (!sample) return GST_FLOW_EOS;
    GstAudioInfo info;
    if (!gst_audio_info_from_caps(&info, gst_sample_get_caps(sample.get()))) {
        out->failure = ImportError{ImportFailure::Undecodable, "Unreadable audio format"};
        return GST_FLOW_ERROR;
    }
    const int channels = GST_AUDIO_INFO_CHANNELS(&info);
    const int rate = GST_AUDIO_INFO_RATE(&info);
    if (!out->ebu) {
        out->channels = channels;
        out->rate = rate;
        out->ebu.reset(ebur128_init(static_cast<unsigned>(channels),
                                    static_cast<unsigned long>(rate), EBUR128_MODE_I));
        if (!out->ebu) {
            out->failure = ImportError{ImportFailure::Undecodable, "Cannot measure this audio"};
            return GST_FLOW_ERROR;
        }
        gint64 duration = 0;
        if (gst_element_query_duration(GST_ELEMENT(sink), GST_FORMAT_TIME, &duration) &&
            duration > 0)
            out->duration_ns = duration;
        if (out->duration_ns > 0 &&
            static_cast<double>(out->duration_ns) / GST_SECOND > out->max_seconds + 1) {
            out->failure = ImportError{
                ImportFailure::TooLong,
                "The sound is " + seconds_text(static_cast<double>(out->duration_ns) / GST_SECOND) +
                    " long; at most " + seconds_text(out->max_seconds)};
            return GST_FLOW_ERROR;
        }
    } else if (channels != out->channels || rate != out->rate) {
        out->failure =
            ImportError{ImportFailure::Undecodable, "The audio format changes within the file"};
        return GST_FLOW_ERROR;
    }
    GstBufferReadMap map(gst_sample_get_buffer(sample.get()));
    if (!map) {
        out->failure = ImportError{ImportFailure::Undecodable, "Unreadable audio buffer"};
        return GST_FLOW_ERROR;
    }
    const auto* samples = reinterpret_cast<const float*>(map.data());
    const std::size_t count = map.size() / sizeof(float);
    const std::size_t frames = count / static_cast<std::size_t>(channels);
    ebur128_add_frames_float(out->ebu.get(), samples, frames);
    for (std::size_t i = 0; i < count; ++i) out->peak = std::max(out->peak, std::fabs(samples[i]));
    out->frames += frames;
    const double seconds = static_cast<double>(out->frames) / rate;
    if (seconds > out->max_seconds) {
        out->failure = ImportError{ImportFailure::TooLong,
                                   "The sound is longer than " + seconds_text(out->max_seconds)};
        return GST_FLOW_ERROR;
    }
    const auto now = std::chrono::steady_clock::now();
    if (out->progress && *out->progress && out->duration_ns > 0 &&
        now - out->last_progress >= kProgressEvery) {
        out->last_progress = now;
        (*out->progress)(
            std::min(1.0, seconds * GST_SECOND / static_cast<double>(out->duration_ns)));
    }
    return GST_FLOW_OK;
}

std::string error_reason(GstMessage* message) {
    GError* raw_error = nullptr;
    gchar* raw_debug = nullptr;
    gst_message_parse_error(message, &raw_error, &raw_debug);
    GErrorPtr error(raw_error);
    const std::string debug = take_string(raw_debug);
    if (!debug.empty()) log(LogLevel::Debug, "sounds", debug);
    return error_message(error, "Decoding failed");
}

bool is_missing_plugin(GstMessage* message) {
    const GstStructure* structure = gst_message_get_structure(message);
    return structure && gst_structure_has_name(structure, "missing-plugin");
}

constexpr const char* kCancelMessage = "deskview-analysis-cancelled";

std::optional<ImportError> run(const std::filesystem::path& file, const std::stop_token& stop,
                               Analysis& out) {
    GstElementPtr pipeline = GstElementPtr::ref_sink(gst_pipeline_new(nullptr));
    GstElement* elements[4] = {};
    const char* factories[4] = {"filesrc", "decodebin", "audioconvert", "appsink"};
    for (int i = 0; i < 4; ++i) {
        GstElementPtr element =
            GstElementPtr::ref_sink(gst_element_factory_make(factories[i], nullptr));
        if (!element)
            return ImportError{ImportFailure::Undecodable,
                               std::string("Missing GStreamer element ") + factories[i]};
        gst_bin_add(GST_BIN(pipeline.get()), element.get());
        elements[i] = element.get();
    }
    auto* source = elements[0];
    auto* decodebin = elements[1];
    auto* convert = elements[2];
    auto* sink = elements[3];
    g_object_set(source, "location", file.c_str(), nullptr);
    GstCapsPtr caps(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, GST_AUDIO_NE(F32),
                                        "channels", GST_TYPE_INT_RANGE, 1, 2, "layout",
                                        G_TYPE_STRING, "interleaved", nullptr));
    g_object_set(sink, "caps", caps.get(), "sync", FALSE, nullptr);
    if (!gst_element_link(source, decodebin) || !gst_element_link(convert, sink))
        return ImportError{ImportFailure::Undecodable, "Could not link the decoding pipeline"};
    out.audio_entry = convert;
    SignalConnection pad_added(decodebin, "pad-added", G_CALLBACK(on_pad_added), &out);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = on_new_sample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &out, nullptr);

    GstBusPtr bus(gst_element_get_bus(pipeline.get()));
    const GstStopOnExit stopped(pipeline.get());
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        GstMessagePtr error(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
        return ImportError{ImportFailure::Undecodable,
                           error ? error_reason(error.get()) : "Could not start decoding"};
    }
    const std::stop_callback on_stop(stop, [&bus] {
        gst_bus_post(bus.get(),
                     gst_message_new_application(nullptr, gst_structure_new_empty(kCancelMessage)));
    });
    bool missing_plugin = false;
    const auto wanted = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR |
                                                    GST_MESSAGE_ELEMENT | GST_MESSAGE_APPLICATION);
    for (;;) {
        GstMessagePtr message(gst_bus_timed_pop_filtered(bus.get(), GST_CLOCK_TIME_NONE, wanted));
        if (!message)
            return ImportError{ImportFailure::Undecodable, "Decoding stopped unexpectedly"};
        switch (GST_MESSAGE_TYPE(message.get())) {
            case GST_MESSAGE_EOS:
                return std::nullopt;
            case GST_MESSAGE_APPLICATION:
                if (stop.stop_requested())
                    return ImportError{ImportFailure::Io, "The import was cancelled"};
                break;
            case GST_MESSAGE_ERROR:
                if (out.failure) return out.failure;
                if (!out.audio_linked && out.other_stream)
                    return ImportError{ImportFailure::NoAudio, "The file has no audio stream"};
                if (missing_plugin)
                    return ImportError{ImportFailure::Undecodable,
                                       "No decoder for this file's audio is installed"};
                return ImportError{ImportFailure::Undecodable,
                                   "Not a sound file this computer can play (" +
                                       error_reason(message.get()) + ")"};
            default:
                missing_plugin = missing_plugin || is_missing_plugin(message.get());
                break;
        }
    }
}

}  // namespace

SoundAnalysis analyse_sound(const std::filesystem::path& file, double max_seconds,
                            const AnalysisProgress& progress, const std::stop_token& stop) {
    gst_init_once();
    Analysis out;
    out.max_seconds = max_seconds;
    out.progress = &progress;
    SoundAnalysis result;
    if (auto error = run(file, stop, out)) {
        result.error = std::move(error);
        return result;
    }
    if (out.frames == 0 || !out.ebu) {
        result.error =
            ImportError{ImportFailure::NoAudio, out.other_stream ? "The file has no audio stream"
                                                                 : "The file decodes to no audio"};
        return result;
    }
    double loudness = 0;
    if (ebur128_loudness_global(out.ebu.get(), &loudness) != EBUR128_SUCCESS ||
        !std::isfinite(loudness))
        loudness = kSilenceLufs;
    result.loudness_lufs = std::max(loudness, kSilenceLufs);
    result.duration_seconds = static_cast<double>(out.frames) / out.rate;
    result.peak = out.peak;
    if (progress) progress(1.0);
    return result;
}

}  // namespace deskview
