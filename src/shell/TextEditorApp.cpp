// GLib's headers use the word "signals", which Qt makes a macro: this file includes no Qt header.
#include "shell/TextEditorApp.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace qarvin {
namespace {

// The Exec line's words with the field codes replaced: the file codes by the path (as a file address
// for %u and %U), %% by "%", the icon, name and location codes dropped.
std::optional<std::vector<std::string>> ExpandExec(const char* exec, const std::string& path) {
  gint argc = 0;
  gchar** argv = nullptr;
  if (!exec || !g_shell_parse_argv(exec, &argc, &argv, nullptr)) return std::nullopt;
  std::vector<std::string> out;
  bool gotFile = false;
  for (gint i = 0; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "%f" || word == "%F") {
      out.push_back(path);
      gotFile = true;
      continue;
    }
    if (word == "%u" || word == "%U") {
      gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
      out.push_back(uri ? uri : path);
      g_free(uri);
      gotFile = true;
      continue;
    }
    if (word == "%i" || word == "%c" || word == "%k") continue;
    std::string text;
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (word[k] == '%' && k + 1 < word.size()) {
        if (word[k + 1] == '%') text.push_back('%');
        ++k;  // any other code inside a word stands for nothing
        continue;
      }
      text.push_back(word[k]);
    }
    out.push_back(text);
  }
  g_strfreev(argv);
  // An entry without a file code still gets the file, as launchers hand it over.
  if (!gotFile) out.push_back(path);
  if (out.empty() || out[0].empty()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::vector<std::string>> PlainTextEditorCommand(const std::string& path, const std::string& selfId) {
  // The user's default first, then every other application registered for the type.
  GList* apps = g_app_info_get_all_for_type("text/plain");
  if (GAppInfo* preferred = g_app_info_get_default_for_type("text/plain", FALSE)) apps = g_list_prepend(apps, preferred);
  std::optional<std::vector<std::string>> found;
  for (GList* l = apps; l && !found; l = l->next) {
    GAppInfo* app = G_APP_INFO(l->data);
    const char* id = g_app_info_get_id(app);
    if (id && selfId == id) continue;
    if (!G_IS_DESKTOP_APP_INFO(app)) continue;
    GDesktopAppInfo* desktop = G_DESKTOP_APP_INFO(app);
    if (g_desktop_app_info_get_boolean(desktop, "Terminal")) continue;
    gchar* exec = g_desktop_app_info_get_string(desktop, "Exec");
    found = ExpandExec(exec, path);
    g_free(exec);
  }
  g_list_free_full(apps, g_object_unref);
  return found;
}

}  // namespace qarvin
