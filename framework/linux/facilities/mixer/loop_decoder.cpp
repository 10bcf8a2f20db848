// Decodes with the elements WebKitGTK's decodeAudioData uses (decodebin, audioconvert, and the
// resampler of audioresample), so a loop decoded here sounds as the web view's would; only
// the resampling differs, running around the loop so that its wrap stays seamless.
#include "loop_decoder.hpp"

#include <gio/gio.h>
#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <atomic>
#include <cstring>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../../../core/log.hpp"
#include "gobject_ptr.hpp"
#include "gst_ptr.hpp"
#include "loop_resampler.hpp"
#include "signal_connection.hpp"

namespace deskview {
namespace {

// Filled by the streaming threads; read only once the pipeline has stopped.
struct DecodeOutput {
    GstElement* audio_entry = nullptr;  // the first element after decodebin, owned by the bin
    std::atomic<bool> audio_linked{false};
    std::atomic<bool> other_stream{false};  // a stream that is not audio (video, subtitles)
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;  // interleaved, at the file's own rate
    std::string failure;         // why the sink refused a sample
};

// decodebin adds a pad per decoded stream once it knows the stream's type; the first audio
// stream is the loop, the others stay unlinked.
void on_pad_added(GstElement* /*decodebin*/, GstPad* pad, gpointer data) {
    auto* out = static_cast<DecodeOutput*>(data);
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

// Sizes the sample buffer for the whole stream once its first samples tell the format, so it
// is allocated once rather than doubled as it grows: a doubling buffer costs up to twice the
// file's samples at its peak and leaves the blocks it outgrew to the allocator. A little
// headroom covers a container whose duration is a frame or two short; a stream that does not
// know its duration grows as before.
void reserve_for_duration(GstElement* sink, DecodeOutput& out) {
    gint64 duration = 0;
    if (!gst_element_query_duration(sink, GST_FORMAT_TIME, &duration) || duration <= 0) return;
    const guint64 frames = gst_util_uint64_scale_ceil(static_cast<guint64>(duration),
                                                      static_cast<guint64>(out.rate), GST_SECOND) +
                           static_cast<guint64>(out.rate) / 10;
    out.samples.reserve(static_cast<std::size_t>(frames) * static_cast<std::size_t>(out.channels));
}

GstFlowReturn on_new_sample(GstAppSink* sink, gpointer data) {
    auto* out = static_cast<DecodeOutput*>(data);
    GstSamplePtr sample(gst_app_sink_pull_sample(sink));
    if (!sample) return GST_FLOW_EOS;
    GstAudioInfo info;
    if (!gst_audio_info_from_caps(&info, gst_sample_get_caps(sample.get()))) {
        out->failure = "Unreadable audio format";
        return GST_FLOW_ERROR;
    }
    const int channels = GST_AUDIO_INFO_CHANNELS(&info);
    const int rate = GST_AUDIO_INFO_RATE(&info);
    if (out->channels != 0 && (channels != out->channels || rate != out->rate)) {
        out->failure = "The audio format changes within the file";
        return GST_FLOW_ERROR;
    }
    out->channels = channels;
    out->rate = rate;
    if (out->samples.capacity() == 0) reserve_for_duration(GST_ELEMENT(sink), *out);
    GstBufferReadMap map(gst_sample_get_buffer(sample.get()));
    if (!map) {
        out->failure = "Unreadable audio buffer";
        return GST_FLOW_ERROR;
    }
    const std::size_t count = map.size() / sizeof(float);
    const std::size_t start = out->samples.size();
    out->samples.resize(start + count);
    std::memcpy(out->samples.data() + start, map.data(), count * sizeof(float));
    return GST_FLOW_OK;
}

// The reason of an ERROR message; GStreamer's debug detail goes to the log.
std::string error_reason(GstMessage* message) {
    GError* raw_error = nullptr;
    gchar* raw_debug = nullptr;
    gst_message_parse_error(message, &raw_error, &raw_debug);
    GErrorPtr error(raw_error);
    const std::string debug = take_string(raw_debug);
    if (!debug.empty()) log(LogLevel::Debug, "loop_decoder", debug);
    return error_message(error, "Decoding failed");
}

// decodebin announces a stream it has no decoder for with a "missing-plugin" element message
// before it fails; its "name" field names the decoder ("MPEG-4 AAC decoder", ...).
std::string missing_decoder(GstMessage* message) {
    const GstStructure* structure = gst_message_get_structure(message);
    if (!structure || !gst_structure_has_name(structure, "missing-plugin")) return "";
    const char* raw_name = gst_structure_get_string(structure, "name");
    std::string name = raw_name ? raw_name : "";
    constexpr std::string_view kSuffix = " decoder";
    if (name.ends_with(kSuffix)) name.resize(name.size() - kSuffix.size());
    return name.empty() ? "Missing decoder" : "Missing decoder: " + name;
}

GstElement* add_element(GstElement* pipeline, const char* factory, std::string& missing) {
    GstElementPtr element = GstElementPtr::ref_sink(gst_element_factory_make(factory, nullptr));
    if (!element) {
        if (missing.empty()) missing = factory;
        return nullptr;
    }
    gst_bin_add(GST_BIN(pipeline), element.get());
    return element.get();
}

constexpr const char* kCancelled = "Decoding cancelled";
constexpr const char* kCancelMessage = "deskview-decode-cancelled";

// Runs the pipeline over the bytes until the end of the stream, an error or a stop, collecting
// float samples at the file's own rate. The pipeline has stopped, with its threads, when this
// returns.
Result<void> run_decode(std::span<const std::uint8_t> encoded, const std::stop_token& cancel,
                        DecodeOutput& out) {
    GstElementPtr pipeline = GstElementPtr::ref_sink(gst_pipeline_new(nullptr));
    // The stream reads the caller's bytes in place: they outlive the pipeline.
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
        encoded.data(), static_cast<gssize>(encoded.size()), nullptr));

    std::string missing_element;
    GstElement* source = add_element(pipeline.get(), "giostreamsrc", missing_element);
    GstElement* decodebin = add_element(pipeline.get(), "decodebin", missing_element);
    GstElement* convert = add_element(pipeline.get(), "audioconvert", missing_element);
    GstElement* sink = add_element(pipeline.get(), "appsink", missing_element);
    if (!missing_element.empty()) {
        return make_error("Missing GStreamer element " + missing_element);
    }

    g_object_set(source, "stream", stream.get(), nullptr);
    // The file is in memory already: let the demuxer queue all of it at once rather than a few
    // frames at a time, which would wake the threads for every frame and double the time.
    g_object_set(decodebin, "max-size-buffers", G_MAXUINT, "max-size-bytes", G_MAXUINT,
                 "max-size-time", G_MAXUINT64, nullptr);
    // audioconvert mixes a file of more than two channels down to two.
    GstCapsPtr caps(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, GST_AUDIO_NE(F32),
                                        "channels", GST_TYPE_INT_RANGE, 1, 2, "layout",
                                        G_TYPE_STRING, "interleaved", nullptr));
    // sync off: take the samples as fast as they decode, not at playback speed.
    g_object_set(sink, "caps", caps.get(), "sync", FALSE, nullptr);
    if (!gst_element_link(source, decodebin) || !gst_element_link(convert, sink)) {
        return make_error("Could not link the decoding pipeline");
    }

    out.audio_entry = convert;
    SignalConnection pad_added(decodebin, "pad-added", G_CALLBACK(on_pad_added), &out);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = on_new_sample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &out, nullptr);

    GstBusPtr bus(gst_element_get_bus(pipeline.get()));
    const GstStopOnExit stop(pipeline.get());
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        GstMessagePtr error(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
        return make_error(error ? error_reason(error.get()) : "Could not start decoding");
    }

    // A stop wakes the bus reader below. Registered only now: a pipeline's bus drops what is
    // posted to it before the pipeline leaves NULL.
    const std::stop_callback on_cancel(cancel, [&bus] {
        gst_bus_post(bus.get(),
                     gst_message_new_application(nullptr, gst_structure_new_empty(kCancelMessage)));
    });

    // The bus is read here without a main context, so this works on any thread.
    std::string missing;
    const auto wanted = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR |
                                                    GST_MESSAGE_ELEMENT | GST_MESSAGE_APPLICATION);
    for (;;) {
        GstMessagePtr message(gst_bus_timed_pop_filtered(bus.get(), GST_CLOCK_TIME_NONE, wanted));
        if (!message) return make_error("Decoding stopped unexpectedly");
        switch (GST_MESSAGE_TYPE(message.get())) {
            case GST_MESSAGE_EOS:
                return {};
            case GST_MESSAGE_APPLICATION:
                if (cancel.stop_requested()) return make_error(kCancelled);
                break;
            case GST_MESSAGE_ERROR:
                if (!missing.empty()) return make_error(missing);
                if (!out.failure.empty()) return make_error(out.failure);
                if (!out.audio_linked && out.other_stream) {
                    return make_error("The file has no audio stream");
                }
                return make_error(error_reason(message.get()));
            default:
                if (missing.empty()) missing = missing_decoder(message.get());
                break;
        }
    }
}

}  // namespace

Result<DecodedLoop> decode_loop(std::span<const std::uint8_t> encoded,
                                const std::stop_token& stop) {
    if (stop.stop_requested()) return make_error(kCancelled);
    gst_init_once();
    DecodeOutput out;
    if (auto run = run_decode(encoded, stop, out); !run) return run.error();
    if (stop.stop_requested()) return make_error(kCancelled);
    if (out.samples.empty()) return make_error("The file holds no audio");
    auto samples = resample_loop(out.samples, out.channels, out.rate);
    if (!samples) return samples.error();
    DecodedLoop loop;
    loop.channels = out.channels;
    loop.samples = std::move(samples).value();
    return loop;
}

}  // namespace deskview
