# Compiler settings shared by every target of our own.

function(virn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-dangling-pointer)
  if(VIRN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The sanitizer builds. VIRN_SANITIZE: address and undefined behaviour, float-to-integer
# conversions out of range included. VIRN_TSAN: data races between threads. The two runtimes
# cannot share a program, so a tree has one or the other.
option(VIRN_TSAN "Build with the thread sanitizer" OFF)
if(VIRN_SANITIZE AND VIRN_TSAN)
  message(FATAL_ERROR "VIRN_SANITIZE and VIRN_TSAN exclude each other: configure two build trees")
endif()
if(VIRN_SANITIZE)
  set(VIRN_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow)
elseif(VIRN_TSAN)
  set(VIRN_SANITIZER_FLAGS -fsanitize=thread)
else()
  set(VIRN_SANITIZER_FLAGS)
endif()

# A sanitizer's report needs only file and line in its stacks: line tables (-g1) instead of full
# debug information halve what those trees compile and link.
#
# virn_sanitize(target ADDRESS_ONLY) in the address tree: memory errors only. The undefined-behaviour
# checks doubled the compile time of a test file and of JUCE's modules; they stay on our program's
# code, where a report is ours to mend, and leave the test programs and the framework. Every program
# still links both runtimes.
#
# Both sanitizer trees leave out -Wmaybe-uninitialized: the instrumentation hides from GCC's flow
# analysis that a std::optional's vector was built before its assignment, and it then reports a use
# that cannot happen. The Release tree keeps the warning.
function(virn_sanitize target)
  cmake_parse_arguments(arg "ADDRESS_ONLY" "" "" ${ARGN})
  if(VIRN_SANITIZE AND arg_ADDRESS_ONLY)
    target_compile_options(${target} PRIVATE -fsanitize=address -fno-omit-frame-pointer -g1 -Wno-maybe-uninitialized)
    target_link_options(${target} PRIVATE ${VIRN_SANITIZER_FLAGS})
  elseif(VIRN_SANITIZE)
    target_compile_options(${target} PRIVATE ${VIRN_SANITIZER_FLAGS} -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined,float-cast-overflow -g1 -Wno-maybe-uninitialized)
    target_link_options(${target} PRIVATE ${VIRN_SANITIZER_FLAGS})
  elseif(VIRN_TSAN)
    target_compile_options(${target} PRIVATE ${VIRN_SANITIZER_FLAGS} -fno-omit-frame-pointer -g1 -Wno-maybe-uninitialized)
    target_link_options(${target} PRIVATE ${VIRN_SANITIZER_FLAGS})
  endif()
endfunction()

# Hot paths live in files named *_avx2.cpp (compiled for AVX2 and FMA) and *_avx512.cpp (AVX-512 as
# well): only those get the flags, and their callers check the CPU at run time before entering them.
function(virn_simd_flags)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "_avx2\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
    elseif(src MATCHES "_avx512\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-mavx512f;-mavx512vl")
    endif()
  endforeach()
endfunction()

# Sources of one folder of ours: every .cpp below it, picked up without editing CMake.
function(virn_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  virn_simd_flags(${found})
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Sources compiled with other instruction-set flags than their target cannot take its
# precompiled header (the compiler would reject it with a warning, an error under -Werror).
function(virn_skip_pch_for_simd_sources)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "_avx(2|512)\\.cpp$")
      set_source_files_properties(${src} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
