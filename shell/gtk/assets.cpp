// The embedded page under orvik://app/, with a policy that keeps scripts and fetches on it.
#include "assets.hpp"

#include "gtk_shell.hpp"

namespace orvik::shell {
namespace {

// Inline scripts and styles are refused too, as 'self' covers files alone, so the page must keep
// both in assets of its own. base-uri and form-action do not fall back to default-src and need
// their own entries.
constexpr const char* kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "object-src 'none'; base-uri 'none'; frame-src 'none'; form-action 'none'";

void onRequest(WebKitURISchemeRequest* request, gpointer) {
  const Asset* asset = FindAsset(webkit_uri_scheme_request_get_path(request));
  // The bridge goes through the message handler, never through a request.
  if (!asset || std::string_view(webkit_uri_scheme_request_get_path(request)) == kCallPath) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such file");
    // The request keeps a copy of the error, so ours is freed right after.
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // No destroy callback: the stream reads the asset's bytes in place, so they must stay valid
  // until the request has been served.
  GInputStream* stream = g_memory_input_stream_new_from_data(asset->Bytes.data(), asset->Bytes.size(), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, asset->Bytes.size());
  const std::string type(asset->ContentType);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kPolicy);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The response takes over the headers, which is why they are not released below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void serveAssets(WebKitWebContext* web) {
  webkit_web_context_register_uri_scheme(web, kScheme, onRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  // Makes WebKit count the page as a secure origin instead of treating it like plain http.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace orvik::shell
