// The page in the web view: our files under orvik://app/, and the page's calls through its message
// handler with reply.
#include <string>
#include <string_view>
#include <utility>

#include "page/protocol.hpp"
#include "shell/gtk/gtk_native.hpp"

namespace orvik::shell::native {
namespace {

void onRequest(WebKitURISchemeRequest* request, gpointer app) {
  // The handler is registered for the whole scheme, so a URI with another host arrives here as
  // well and must be turned away.
  if (!page::IsOurPage(page::PageOriginOf(webkit_uri_scheme_request_get_uri(request)))) {
    Handle<GError, g_error_free> error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not our page"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path == "/") reached(*static_cast<App*>(app), "page requested");
  const page::AssetResponse r = page::RespondWithAsset(path);
  // The bytes are compiled in: the stream borrows them.
  GRef<GInputStream> stream(g_memory_input_stream_new_from_data(r.Body.data(), r.Body.size(), nullptr));
  GRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), r.Body.size()));
  webkit_uri_scheme_response_set_status(response.get(), r.Status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const page::Header& h : r.Headers) {
    const std::string name(h.Name), value(h.Value);
    // WebKit takes the content type through a setter of its own, so this header is handed over
    // twice.
    if (h.Name == "Content-Type") webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// One call's way back to the page; the core always answers it.
struct PendingReply {
  // A counted reference, released in the destructor. The type is not a GObject, so GRef cannot
  // hold it.
  WebKitScriptMessageReply* reply;
  GRef<JSCContext> context;
  ~PendingReply() { webkit_script_message_reply_unref(reply); }
  // A success goes back as a JavaScript string, so JSON arrives as text and the page has to parse
  // it.
  void send(const page::Reply& r) {
    if (r) {
      GRef<JSCValue> value(jsc_value_new_string(context.get(), r->c_str()));
      webkit_script_message_reply_return_value(reply, value.get());
    } else {
      webkit_script_message_reply_return_error_message(reply, r.error().c_str());  // the promise rejects
    }
  }
};

gboolean onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer p) {
  auto& w = *static_cast<Window*>(p);
  std::string request;
  // Anything but a string leaves the request empty and is still passed on, so that the core
  // answers it.
  if (jsc_value_is_string(value)) {
    Handle<char, g_free> text(jsc_value_to_string(value));
    request = text.get();
  }
  // The answer may come after this handler has returned, so the reply and the context are both
  // referenced here. The record is shared because the std::function inside Answer must be
  // copyable.
  auto pending =
      std::make_shared<PendingReply>(webkit_script_message_reply_ref(reply),
                                     GRef<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))));
  // Messages come only from the view's main frame: the view never leaves our page and frames no other.
  const char* uri = webkit_web_view_get_uri(w.view);
  w.events.MessageArrived(page::PageOriginOf(uri ? uri : ""), std::move(request),
                          Answer([pending](page::Reply response) { pending->send(response); }));
  // TRUE tells WebKit that the reply is taken care of, even if it is sent later.
  return TRUE;
}

}  // namespace

void servePage(App& app) {
  const std::string scheme(page::kPageScheme);
  webkit_web_context_register_uri_scheme(app.web.get(), scheme.c_str(), onRequest, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app.web.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void listenToPage(Window& w) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(w.view);
  const std::string handler(page::kMessageHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
  // The signal's detail is the handler's name, so messages for other names do not reach onMessage.
  g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(onMessage), &w);
}

void stopListeningToPage(Window& w) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(w.view);
  // Matches on &w, the pointer given in listenToPage(), so no later message reaches a Window that
  // is gone. Replies still pending hold their own references and do not need the Window.
  g_signal_handlers_disconnect_by_data(content, &w);
  webkit_user_content_manager_unregister_script_message_handler(content, std::string(page::kMessageHandler).c_str());
}

}  // namespace orvik::shell::native
