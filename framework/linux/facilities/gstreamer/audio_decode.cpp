#include "audio_decode.hpp"

#include <gio/gio.h>
#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <atomic>
#include <string_view>

#include "../../../core/log.hpp"
#include "gobject_ptr.hpp"
#include "gst_ptr.hpp"
#include "signal_connection.hpp"

namespace deskview {
namespace {

// Shared with the streaming threads; read only once the pipeline has stopped.
struct DecodeState {
    const AudioBlockSink* sink = nullptr;
    GstElement* audio_entry = nullptr;  // the first element after decodebin, owned by the bin
    std::atomic<bool> audio_linked{false};
    std::atomic<bool> other_stream{false};  // a stream that is not audio (video, subtitles)
    int channels = 0;
    int rate = 0;
    std::int64_t duration_ns = -1;
    bool refused = false;
    std::string format_failure;  // why a sample could not be read
};

// decodebin adds a pad per decoded stream once it knows the stream's type; the first audio
// stream is the one decoded, the others stay unlinked.
void on_pad_added(GstElement* /*decodebin*/, GstPad* pad, gpointer data) {
    auto* state = static_cast<DecodeState*>(data);
    GstCapsPtr caps(gst_pad_get_current_caps(pad));
    if (!caps) caps.reset(gst_pad_query_caps(pad, nullptr));
    const GstStructure* structure =
        gst_caps_is_empty(caps.get()) ? nullptr : gst_caps_get_structure(caps.get(), 0);
    if (!structure || !g_str_has_prefix(gst_structure_get_name(structure), "audio/")) {
        state->other_stream = true;
        return;
    }
    if (state->audio_linked.exchange(true)) return;
    GObjectPtr<GstPad> sink(gst_element_get_static_pad(state->audio_entry, "sink"));
    if (gst_pad_link(pad, sink.get()) != GST_PAD_LINK_OK) state->audio_linked = false;
}

GstFlowReturn on_new_sample(GstAppSink* sink, gpointer data) {
    auto* state = static_cast<DecodeState*>(data);
    GstSamplePtr sample(gst_app_sink_pull_sample(sink));
    if (!sample) return GST_FLOW_EOS;
    GstAudioInfo info;
    if (!gst_audio_info_from_caps(&info, gst_sample_get_caps(sample.get()))) {
        state->format_failure = "Unreadable audio format";
        return GST_FLOW_ERROR;
    }
    const int channels = GST_AUDIO_INFO_CHANNELS(&info);
    const int rate = GST_AUDIO_INFO_RATE(&info);
    const bool first = state->channels == 0;
    if (first) {
        state->channels = channels;
        state->rate = rate;
        gint64 duration = 0;
        if (gst_element_query_duration(GST_ELEMENT(sink), GST_FORMAT_TIME, &duration) &&
            duration > 0)
            state->duration_ns = duration;
    } else if (channels != state->channels || rate != state->rate) {
        state->format_failure = "The audio format changes within the file";
        return GST_FLOW_ERROR;
    }
    const GstBufferReadMap map(gst_sample_get_buffer(sample.get()));
    if (!map) {
        state->format_failure = "Unreadable audio buffer";
        return GST_FLOW_ERROR;
    }
    AudioBlock block;
    block.channels = channels;
    block.rate = rate;
    block.duration_ns = state->duration_ns;
    block.first = first;
    block.samples = {reinterpret_cast<const float*>(map.data()), map.size() / sizeof(float)};
    if (!(*state->sink)(block)) {
        state->refused = true;
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

// The reason of an ERROR message; GStreamer's debug detail goes to the log.
std::string error_reason(GstMessage* message, const char* log_tag) {
    GError* raw_error = nullptr;
    gchar* raw_debug = nullptr;
    gst_message_parse_error(message, &raw_error, &raw_debug);
    GErrorPtr error(raw_error);
    const std::string debug = take_string(raw_debug);
    if (!debug.empty()) log(LogLevel::Debug, log_tag, debug);
    return error_message(error, "Decoding failed");
}

// decodebin announces a stream it has no decoder for with a "missing-plugin" element message
// before it fails; its "name" field names the decoder ("MPEG-4 AAC decoder", ...).
void note_missing_plugin(GstMessage* message, AudioDecodeError& error) {
    const GstStructure* structure = gst_message_get_structure(message);
    if (!structure || !gst_structure_has_name(structure, "missing-plugin")) return;
    const char* raw_name = gst_structure_get_string(structure, "name");
    std::string name = raw_name ? raw_name : "";
    constexpr std::string_view kSuffix = " decoder";
    if (name.ends_with(kSuffix)) name.resize(name.size() - kSuffix.size());
    error.missing_plugin = true;
    error.missing_decoder = std::move(name);
}

AudioDecodeError failure(AudioDecodeError::Kind kind, std::string message) {
    AudioDecodeError error;
    error.kind = kind;
    error.message = std::move(message);
    return error;
}

constexpr const char* kCancelMessage = "deskview-decode-cancelled";

// The source element for the input, set up to read it.
GstElementPtr make_source(const AudioInput& input, GObjectPtr<GInputStream>& stream) {
    if (const auto* file = std::get_if<std::filesystem::path>(&input)) {
        GstElementPtr source =
            GstElementPtr::ref_sink(gst_element_factory_make("filesrc", nullptr));
        if (source) g_object_set(source.get(), "location", file->c_str(), nullptr);
        return source;
    }
    const auto bytes = std::get<std::span<const std::uint8_t>>(input);
    GstElementPtr source =
        GstElementPtr::ref_sink(gst_element_factory_make("giostreamsrc", nullptr));
    if (!source) return source;
    stream.reset(g_memory_input_stream_new_from_data(bytes.data(),
                                                     static_cast<gssize>(bytes.size()), nullptr));
    g_object_set(source.get(), "stream", stream.get(), nullptr);
    return source;
}

}  // namespace

std::optional<AudioDecodeError> decode_audio(const AudioInput& input, const AudioBlockSink& sink,
                                             const char* log_tag, const std::stop_token& stop) {
    using Kind = AudioDecodeError::Kind;
    if (stop.stop_requested()) return failure(Kind::Cancelled, "");
    gst_init_once();
    GstElementPtr pipeline = GstElementPtr::ref_sink(gst_pipeline_new(nullptr));
    GObjectPtr<GInputStream> stream;
    const bool in_memory = std::holds_alternative<std::span<const std::uint8_t>>(input);
    const GstElementPtr source = make_source(input, stream);
    if (!source) {
        return failure(Kind::Setup, std::string("Missing GStreamer element ") +
                                        (in_memory ? "giostreamsrc" : "filesrc"));
    }
    gst_bin_add(GST_BIN(pipeline.get()), source.get());
    GstElement* elements[3] = {};
    const char* factories[3] = {"decodebin", "audioconvert", "appsink"};
    for (int i = 0; i < 3; ++i) {
        GstElementPtr element =
            GstElementPtr::ref_sink(gst_element_factory_make(factories[i], nullptr));
        if (!element) {
            return failure(Kind::Setup, std::string("Missing GStreamer element ") + factories[i]);
        }
        gst_bin_add(GST_BIN(pipeline.get()), element.get());
        elements[i] = element.get();
    }
    GstElement* decodebin = elements[0];
    GstElement* convert = elements[1];
    GstElement* app_sink = elements[2];

    if (in_memory) {
        // The file is in memory already: let the demuxer queue all of it at once rather than a
        // few frames at a time, which would wake the threads for every frame and double the
        // time.
        g_object_set(decodebin, "max-size-buffers", G_MAXUINT, "max-size-bytes", G_MAXUINT,
                     "max-size-time", G_MAXUINT64, nullptr);
    }
    // audioconvert mixes a file of more than two channels down to two.
    GstCapsPtr caps(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, GST_AUDIO_NE(F32),
                                        "channels", GST_TYPE_INT_RANGE, 1, 2, "layout",
                                        G_TYPE_STRING, "interleaved", nullptr));
    // sync off: take the samples as fast as they decode, not at playback speed.
    g_object_set(app_sink, "caps", caps.get(), "sync", FALSE, nullptr);
    if (!gst_element_link(source.get(), decodebin) || !gst_element_link(convert, app_sink)) {
        return failure(Kind::Setup, "Could not link the decoding pipeline");
    }

    DecodeState state;
    state.sink = &sink;
    state.audio_entry = convert;
    SignalConnection pad_added(decodebin, "pad-added", G_CALLBACK(on_pad_added), &state);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = on_new_sample;
    gst_app_sink_set_callbacks(GST_APP_SINK(app_sink), &callbacks, &state, nullptr);

    GstBusPtr bus(gst_element_get_bus(pipeline.get()));
    const GstStopOnExit stopped(pipeline.get());
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        GstMessagePtr error(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
        return failure(Kind::Setup,
                       error ? error_reason(error.get(), log_tag) : "Could not start decoding");
    }

    // A stop wakes the bus reader below. Registered only now: a pipeline's bus drops what is
    // posted to it before the pipeline leaves NULL.
    const std::stop_callback on_stop(stop, [&bus] {
        gst_bus_post(bus.get(),
                     gst_message_new_application(nullptr, gst_structure_new_empty(kCancelMessage)));
    });

    // The bus is read here without a main context, so this works on any thread.
    AudioDecodeError stream_error;
    const auto wanted = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR |
                                                    GST_MESSAGE_ELEMENT | GST_MESSAGE_APPLICATION);
    for (;;) {
        GstMessagePtr message(gst_bus_timed_pop_filtered(bus.get(), GST_CLOCK_TIME_NONE, wanted));
        if (!message) return failure(Kind::Stream, "Decoding stopped unexpectedly");
        switch (GST_MESSAGE_TYPE(message.get())) {
            case GST_MESSAGE_EOS:
                return std::nullopt;
            case GST_MESSAGE_APPLICATION:
                if (stop.stop_requested()) return failure(Kind::Cancelled, "");
                break;
            case GST_MESSAGE_ERROR:
                if (state.refused) return failure(Kind::Refused, "");
                if (!state.format_failure.empty()) {
                    return failure(Kind::Format, state.format_failure);
                }
                stream_error.kind = Kind::Stream;
                stream_error.no_audio_stream = !state.audio_linked && state.other_stream;
                stream_error.message = error_reason(message.get(), log_tag);
                return stream_error;
            default:
                if (!stream_error.missing_plugin) note_missing_plugin(message.get(), stream_error);
                break;
        }
    }
}

}  // namespace deskview
