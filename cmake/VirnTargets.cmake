# Compiler settings shared by every target of our own.

function(virn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-dangling-pointer)
  if(VIRN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(virn_sanitize target)
  if(VIRN_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Hot paths live in files named *_avx2.cpp: only those are compiled for AVX2 and FMA,
# and their callers check the CPU at run time before entering them.
function(virn_simd_flags)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "_avx2\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
    endif()
  endforeach()
endfunction()

# Sources of one folder of ours: every .cpp below it, picked up without editing CMake.
function(virn_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  virn_simd_flags(${found})
  set(${out} ${found} PARENT_SCOPE)
endfunction()
