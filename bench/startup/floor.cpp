// The floor for the start-up benchmark: a bare WebKitGTK window with the engine's defaults (software
// painting and the document-viewer cache model, as any small embedder sets them) showing the
// launcher's embedded interface from the same scheme, with no bridge, no settings and no host.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "host/assets.hpp"

namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const korva::host::EmbeddedAssets*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  auto asset =
      assets->serve(korva::host::request_path_of(std::string_view(uri).substr(std::string_view("korva://app").size())));
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // g_bytes_new copies the content, so the stream does not depend on the local asset once this
  // function returns.
  GBytes* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // Drops parameters after the type: "text/html; charset=utf-8" becomes "text/html". Without a
  // semicolon find gives npos and the whole string is kept.
  const std::string mime = asset->content_type.substr(0, asset->content_type.find(';'));
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(asset->bytes.size()), mime.c_str());
  // The request holds its own reference to the stream, and the stream to the bytes; these calls
  // release only the local ones.
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // The scheme handler gets a bare pointer to this object, so it must stay alive until gtk_main
  // returns.
  const korva::host::EmbeddedAssets assets(korva::host::embedded_asset_table());
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "korva");
  // The scheme has to be registered before the load below, which already asks for a korva URI.
  webkit_web_context_register_uri_scheme(context, "korva", serve, const_cast<korva::host::EmbeddedAssets*>(&assets),
                                         nullptr);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "korva://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
