// The page's calls arrive through the "orvik" message handler; each runs on a worker of its own and
// the reply goes back on the UI thread.
#include "gtk_shell.hpp"

namespace orvik::shell {
namespace {

struct Call {
  Window* window;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string request, response;
};

gboolean onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer p) {
  auto& window = *static_cast<Window*>(p);
  // Only our own page may call: the view is kept on it, and a message from anywhere else is refused.
  if (!ourPage(webkit_web_view_get_uri(window.view)) || !jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "refused");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  auto* call = new Call{&window, webkit_script_message_reply_ref(reply),
                        JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), text, {}};
  g_free(text);
  spawn([call] {
    call->response = call->window->app->service->Handle(call->request);
    g_idle_add(
        [](gpointer p) -> gboolean {
          std::unique_ptr<Call> c(static_cast<Call*>(p));
          JSCValue* answer = jsc_value_new_string(c->context, c->response.c_str());
          webkit_script_message_reply_return_value(c->reply, answer);
          g_object_unref(answer);
          webkit_script_message_reply_unref(c->reply);
          g_object_unref(c->context);
          return G_SOURCE_REMOVE;
        },
        call);
  });
  return TRUE;
}

}  // namespace

void bindBridge(Window& window) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(window.view);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "orvik", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::orvik", G_CALLBACK(onMessage), &window);
}

}  // namespace orvik::shell
