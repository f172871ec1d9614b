#include "associations/associations.h"

#include <cstring>

#include "core/unicode.h"
#include "registry/registry.h"

namespace associations {

namespace {

bool Equal(const core::Text& a, const core::Text& b) {
  return core::EqualIgnoringAsciiCase(a.c_str(), a.size(), b.c_str(), b.size());
}

// Alphabetical with ASCII letters folded, as the registry lists its keys.
bool Before(const core::Text& a, const core::Text& b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = a[i] >= 'A' && a[i] <= 'Z' ? a[i] - 'A' + 'a' : a[i];
    unsigned char y = b[i] >= 'A' && b[i] <= 'Z' ? b[i] - 'A' + 'a' : b[i];
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool HasImagePerceivedType(const core::Text& extension, ReadCounts* counts) {
  core::Text keyPath("Software\\Classes\\");
  keyPath.Append(extension);
  // Merged as Windows merges the classes: the per-user value first.
  registry::RegistryValue value = registry::ReadRegistryValue(registry::Scope::kUser, keyPath, "PerceivedType");
  if (value.status == sys::kErrorFileNotFound)
    value = registry::ReadRegistryValue(registry::Scope::kMachine, keyPath, "PerceivedType");
  if (value.status == sys::kErrorSuccess || value.status == sys::kErrorFileNotFound)
    ++counts->answered;
  else
    ++counts->refused;
  if (value.status != sys::kErrorSuccess || (value.type != sys::kRegSz && value.type != sys::kRegExpandSz))
    return false;
  core::Text text = value.data.ToText();
  return Equal(text, "image");
}

// Whether some scope holds an edit command for the extension (a default value of any
// type): the places the shell reads by extension name whatever the perceived type. A key
// we may not read is shown too, since something is there.
bool HasEditCommand(const core::Text& extension, ReadCounts* counts) {
  core::Text keyPath("Software\\Classes\\SystemFileAssociations\\");
  keyPath.Append(extension).Append("\\shell\\edit\\command");
  const registry::Scope scopes[] = {registry::Scope::kUser, registry::Scope::kMachine};
  bool found = false;
  for (registry::Scope scope : scopes) {
    sys::Long status = registry::ReadRegistryValue(scope, keyPath, core::Text()).status;
    if (status == sys::kErrorSuccess || status == sys::kErrorFileNotFound)
      ++counts->answered;
    else
      ++counts->refused;
    found = found || status != sys::kErrorFileNotFound;
  }
  return found;
}

// The names that start with a dot below the key, in both scopes, each once.
// A name the code page lacks a character of is passed over: the reads that follow name
// the key in the code page, where its "?" would name another key or none.
void CollectDotted(const char* keyPath, core::List<core::Text>* names, ReadCounts* counts) {
  const registry::Scope scopes[] = {registry::Scope::kUser, registry::Scope::kMachine};
  core::ByteBuffer path = core::WidenText(sys::kCodePageAnsi, keyPath, std::strlen(keyPath));
  for (registry::Scope scope : scopes) {
    core::List<core::ByteBuffer> listed;
    sys::Long status = registry::ListSubkeys(scope, path, &listed);
    if (status == sys::kErrorSuccess || status == sys::kErrorFileNotFound)
      ++counts->answered;
    else
      ++counts->refused;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      bool lossy = false;
      core::Text name = core::NarrowText(reinterpret_cast<const sys::WideChar*>(listed[i].data()),
                                         listed[i].size() / sizeof(sys::WideChar), &lossy);
      if (!lossy && !name.empty() && name[0] == '.') core::AddOnceIgnoringAsciiCase(names, name);
    }
  }
}

}  // namespace

bool IsExtensionName(const core::Text& item) {
  if (item.size() < 2 || item.size() > 64 || item[0] != '.') return false;
  for (std::size_t i = 1; i < item.size(); ++i) {
    unsigned char c = item[i];
    if (c <= ' ' || c >= 0x7F || std::strchr("\\/:*?\"<>|.", c)) return false;
  }
  return true;
}

void TypeChoice::AddExtension(const core::Text& extension) {
  core::Text folded;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    char c = static_cast<char>(extension[i] >= 'A' && extension[i] <= 'Z' ? extension[i] - 'A' + 'a' : extension[i]);
    folded.Append(&c, 1);
  }
  if (folded == ".tga") {
    tga = true;
  } else if (folded == ".dds") {
    dds = true;
  } else {
    std::size_t at = extensions.size();
    for (std::size_t i = 0; i < extensions.size(); ++i) {
      if (extensions[i] == folded) return;
      if (at == extensions.size() && Before(folded, extensions[i])) at = i;
    }
    extensions.Add(folded);
    for (std::size_t i = extensions.size() - 1; i > at; --i) {
      core::Text moved = extensions[i];
      extensions[i] = extensions[i - 1];
      extensions[i - 1] = moved;
    }
  }
}

void ListExtensions(const TypeChoice& types, core::List<core::Text>* extensions, ReadCounts* counts) {
  if (types.tga) extensions->Add(".tga");
  if (types.dds) extensions->Add(".dds");

  core::List<core::Text> others;
  if (types.image) {
    core::List<core::Text> candidates;
    CollectDotted("Software\\Classes", &candidates, counts);
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (HasImagePerceivedType(candidates[i], counts)) others.Add(candidates[i]);
  }
  if (types.editCommands) {
    core::List<core::Text> candidates;
    CollectDotted("Software\\Classes\\SystemFileAssociations", &candidates, counts);
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (HasEditCommand(candidates[i], counts)) core::AddOnceIgnoringAsciiCase(&others, candidates[i]);
  }
  for (std::size_t i = 0; i < types.extensions.size(); ++i) core::AddOnceIgnoringAsciiCase(&others, types.extensions[i]);

  // Insertion sort: a few hundred names at most.
  for (std::size_t i = 1; i < others.size(); ++i)
    for (std::size_t j = i; j > 0 && Before(others[j], others[j - 1]); --j) {
      core::Text moved = others[j];
      others[j] = others[j - 1];
      others[j - 1] = moved;
    }
  for (std::size_t i = 0; i < others.size(); ++i) core::AddOnceIgnoringAsciiCase(extensions, others[i]);
}

}  // namespace associations
