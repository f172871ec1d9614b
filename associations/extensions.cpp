#include "associations/associations.h"
#include "core/unicode.h"
#include "registry/registry.h"

namespace associations {

namespace {

struct Collected {
  core::List<core::Text>* names;
};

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

void CollectExtension(const core::Text& name, void* context) {
  if (name.empty() || name[0] != '.') return;
  core::List<core::Text>& names = *static_cast<Collected*>(context)->names;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (Equal(names[i], name)) return;
  names.Add(name);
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

}  // namespace

void ListExtensions(unsigned types, core::List<core::Text>* extensions, ReadCounts* counts) {
  if (types & kTga) extensions->Add(".tga");
  if (types & kDds) extensions->Add(".dds");
  if (!(types & kImage)) return;

  core::List<core::Text> candidates;
  Collected collected{&candidates};
  const registry::Scope scopes[] = {registry::Scope::kUser, registry::Scope::kMachine};
  for (registry::Scope scope : scopes) {
    sys::Long status = registry::ListSubkeys(scope, "Software\\Classes", CollectExtension, &collected);
    if (status == sys::kErrorSuccess || status == sys::kErrorFileNotFound)
      ++counts->answered;
    else
      ++counts->refused;
  }

  core::List<core::Text> images;
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (HasImagePerceivedType(candidates[i], counts)) images.Add(candidates[i]);
  // Insertion sort: a few hundred names at most.
  for (std::size_t i = 1; i < images.size(); ++i)
    for (std::size_t j = i; j > 0 && Before(images[j], images[j - 1]); --j) {
      core::Text moved = images[j];
      images[j] = images[j - 1];
      images[j - 1] = moved;
    }
  for (std::size_t i = 0; i < images.size(); ++i) {
    bool already = false;
    for (std::size_t k = 0; k < extensions->size(); ++k) already = already || Equal((*extensions)[k], images[i]);
    if (!already) extensions->Add(images[i]);
  }
}

}  // namespace associations
