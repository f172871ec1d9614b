# The TestCase classes of an end-to-end unittest module, as the wine64 tier and the
# WoW64 guest both run them: one test per class, named e2e.<module without test_>.<class>.
# Sets unittest_module (the module's name), unittest_classes and unittest_names (the
# test names, in the same order) in the caller's scope.
function(unittest_classes module_path)
  get_filename_component(module ${module_path} NAME_WE)
  string(REGEX REPLACE "^test_" "" short_name ${module})
  file(STRINGS ${module_path} class_lines REGEX "^class [A-Za-z0-9_]+\\(.*(TestCase|WineTestCase)\\):")
  set(classes)
  set(names)
  foreach(line ${class_lines})
    string(REGEX REPLACE "^class ([A-Za-z0-9_]+)\\(.*" "\\1" test_class "${line}")
    list(APPEND classes ${test_class})
    list(APPEND names e2e.${short_name}.${test_class})
  endforeach()
  set(unittest_module ${module} PARENT_SCOPE)
  set(unittest_classes ${classes} PARENT_SCOPE)
  set(unittest_names ${names} PARENT_SCOPE)
endfunction()
