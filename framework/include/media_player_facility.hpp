// The app as an MPRIS media player on the session bus (org.mpris.MediaPlayer2.<name>, served
// at /org/mpris/MediaPlayer2): desktop panels, media keys and playerctl see what the page
// publishes and ask for playback changes, which the application carries out.
#pragma once

#include <functional>
#include <string>

#include "../core/command_router.hpp"
#include "../core/json.hpp"
#include "../core/result.hpp"

namespace deskview {

class App;

struct MediaPlayerConfig {
    std::string name;           // the bus name's last part: org.mpris.MediaPlayer2.<name>
    std::string identity;       // Identity, the player's name as people read it
    std::string desktop_entry;  // DesktopEntry: the desktop entry's name without ".desktop"
    std::string track_prefix;   // object path under which the tracks' ids are made
    std::string art_url;        // mpris:artUrl, or empty for none
    // A request of the bus, on the main thread: "play", "pause", "toggle-playback", "next",
    // "previous", "show", "quit", or "volume" with the new volume (0..1) as parameter.
    std::function<void(const std::string& request, const Json& parameter)> on_request;
};

// media|enable {on}: owns the name and serves the player, or releases both at once.
// media|publish {status, title, artist, track, volume}: what the properties say; every
// change is signalled with PropertiesChanged. Owned while enabled; on a clash the name gets a
// ".instance<pid>" suffix.
Result<Operations> install_media_player(App& app, MediaPlayerConfig config);

}  // namespace deskview
