/*
 * Hands the platform layer a fixed table of string numbers and texts.
 */
#include "update/app/update_strings.h"

#include "platform/resources.h"
#include "update/res/resource.h"
#include "update/res/update_settings.h"

void RegisterUpdateStrings() {
  static const platform::ResourceString kStrings[] = {
      {IDS_ABOUTBOX, "Update 정보(&A)..."},
      {IDS_UPDATE_URL, UPDATE_URL_TEXT},
      {IDS_CLIENT_PATH, "<TARGETDIR>\\Tarvo.exe"},
      {IDS_PROBE_HOST, PROBE_HOST_TEXT},
      {IDS_PUBLIC_KEY, PUBLIC_KEY_TEXT},
      {IDS_OUTCOME_FILE, OUTCOME_FILE_TEXT},
  };
  // A static local is initialized once, so later calls register nothing again; the comma
  // expression only supplies its value.
  static const bool registered =
      (platform::RegisterResourceStrings(kStrings, sizeof kStrings / sizeof kStrings[0]), true);
  (void)registered;
}
