#include "editors/places.h"

namespace editors {

namespace {

// Programs that keep each installed version under a key of its own, as observed on
// installed machines: <key>\<version>\<value> holds the program's folder.
struct KnownPlace {
  const char* keyPath;      // under HKEY_LOCAL_MACHINE, one subkey per version
  const char* valueName;    // the folder of that version
  const char* programFile;  // the program file in that folder
  const char* displayName;
};

const KnownPlace kKnownPlaces[] = {
    {"SOFTWARE\\Adobe\\Photoshop", "ApplicationPath", "Photoshop.exe", "Adobe Photoshop"},
};

}  // namespace

void ReadKnownPlaces(Finder* finder, const RootView& at) {
  for (const KnownPlace& place : kKnownPlaces) {
    const core::ByteBuffer keyPath = Widened(place.keyPath);
    core::List<core::ByteBuffer> versions;
    finder->NoteRefusal(at, keyPath, ListKeyNames(at, keyPath, &versions));
    for (std::size_t i = 0; i < versions.size(); ++i) {
      core::ByteBuffer key = Below(keyPath, versions[i]);
      core::ByteBuffer folder;
      if (!finder->Read(at, key, Widened(place.valueName), &folder)) continue;
      folder = CleanPath(folder);
      if (folder.empty()) continue;
      const sys::WideChar* units = reinterpret_cast<const sys::WideChar*>(folder.data());
      if (units[folder.size() / sizeof(sys::WideChar) - 1] != '\\') folder.Append(u"\\", sizeof(char16_t));
      EditorRow& row = MergeRow(&finder->discovery->rows, folder.Append(Widened(place.programFile)),
                                PlaceKind::kKnownPlace, KeyName(at, key));
      row.knownEditor = true;
      SetDisplayName(&row, place.displayName);
    }
  }
}

}  // namespace editors
