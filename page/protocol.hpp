#pragma once
// The names the page and the native side agree on: where the page is served from, how its calls
// and events travel, and the shell's own call. runtime.js and app.js spell them too; a unit test
// holds the two spellings together.
#include <string_view>

namespace orvik::page {

// The page is orvik://app/… in the web view.
inline constexpr std::string_view kPageScheme = "orvik";
inline constexpr std::string_view kPageHost = "app";

// Paths under kShellPrefix belong to the native side; no file of the page may use them.
inline constexpr std::string_view kShellPrefix = "/_shell/";
inline constexpr std::string_view kRuntimePath = "/_shell/runtime.js";  // the page's call() and on()
// Over HTTP (the development server): a call is POSTed here, the events come down a stream from here.
inline constexpr std::string_view kCallPath = "/_shell/call";
inline constexpr std::string_view kEventsPath = "/_shell/events";

// In the web view: the message handler the page posts its calls to, and the document event by which
// the native side hands the page an event.
inline constexpr std::string_view kMessageHandler = "orvik";
inline constexpr std::string_view kEventName = "orvik:event";

// A method's qualified name: kServicePrefix + its name ("orvik.App.Setup").
inline constexpr std::string_view kServicePrefix = "orvik.App.";
// The runtime module's word that the page shows its first view: the shell's own call, which never
// reaches the service.
inline constexpr std::string_view kReadyMethod = "orvik.Shell.Ready";

}  // namespace orvik::page
