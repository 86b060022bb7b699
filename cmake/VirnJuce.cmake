# JUCE and the program's code, as static libraries of a build tree:
#   VirnRigPlayer (alias virn::juce): the plug-in's shared-code target, holding JUCE's modules and
#     nothing of ours, compiled once per tree with the plug-in's definitions.
#   virn_engine, virn_core, virn_interface: our code in the rooms' order (see virn_add_program),
#     and virn_content, the embedded content, with virn_pictures, the interface's pictures, which
#     only what links the interface takes. The deliverables, tests, benchmarks, tools and the art
#     generator link what they use.
# Our code compiles beside JUCE rather than after it, and a change to our code never compiles JUCE again.

# Debian's JUCE is built against the system codecs and image libraries.
pkg_check_modules(VIRN_SYSLIBS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)

# The JUCE headers our sources include most, precompiled once per target that compiles them:
# parsing them was most of each interface, processor and test file's compile time.
set(VIRN_JUCE_PRECOMPILED
  <juce_core/juce_core.h>
  <juce_audio_basics/juce_audio_basics.h>
  <juce_audio_formats/juce_audio_formats.h>
  <juce_audio_processors/juce_audio_processors.h>
  <juce_gui_basics/juce_gui_basics.h>)

# One library of our code from the sources of the given rooms. Our code sees JUCE exactly as the
# plug-in's own code does: the same definitions (the plug-in identity and JUCE's module
# configuration) and include paths.
function(virn_add_code_library name)
  set(sources)
  foreach(dir IN LISTS ARGN)
    virn_glob_sources(found ${PROJECT_SOURCE_DIR}/${dir})
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_compile_definitions(${name} PUBLIC $<TARGET_PROPERTY:VirnRigPlayer,COMPILE_DEFINITIONS>)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} $<TARGET_PROPERTY:VirnRigPlayer,INCLUDE_DIRECTORIES>)
  virn_skip_pch_for_simd_sources(${sources})
  virn_warnings(${name})
  virn_sanitize(${name})
endfunction()

# What a program of ours links, from what its sources include: the interface for ui/ or app/,
# the core for processor/, else the engine.
function(virn_link_what_it_uses target)
  set(library virn_engine)
  foreach(src IN LISTS ARGN)
    file(STRINGS ${src} uses REGEX "#include \"(ui|app)/")
    if(uses)
      set(library virn_interface)
      break()
    endif()
    file(STRINGS ${src} uses REGEX "#include \"processor/")
    if(uses)
      set(library virn_core)
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE ${library})
endfunction()

function(virn_add_program)
  juce_add_plugin(VirnRigPlayer
    PRODUCT_NAME "VIRN Rig Player"
    COMPANY_NAME "VIRN"
    BUNDLE_ID "com.virn.rigplayer"
    PLUGIN_MANUFACTURER_CODE Virn
    PLUGIN_CODE Vrp1
    FORMATS Standalone VST3
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_CURL TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx Distortion
    VERSION ${PROJECT_VERSION})
  add_library(virn::juce ALIAS VirnRigPlayer)

  target_compile_definitions(VirnRigPlayer PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    # Practice songs may be MP3 files; Ogg Vorbis and FLAC readers are on by default.
    JUCE_USE_MP3AUDIOFORMAT=1)
  target_link_libraries(VirnRigPlayer
    PRIVATE
      juce::juce_audio_utils
      juce::juce_audio_processors
      juce::juce_audio_formats
      juce::juce_audio_devices
      juce::juce_dsp
      juce::juce_gui_extra
      juce::juce_cryptography
    PUBLIC
      PkgConfig::VIRN_SYSLIBS
      juce::juce_recommended_config_flags)
  virn_sanitize(VirnRigPlayer ADDRESS_ONLY)
  if(VIRN_SANITIZER_FLAGS)
    # Whatever links JUCE (the deliverables too) needs the sanitizer runtimes.
    target_link_options(VirnRigPlayer INTERFACE ${VIRN_SANITIZER_FLAGS})
  endif()

  # The embedded content (the generated resource table) is a library of its own, so that only
  # its one file waits for the generators, not every source of ours.
  add_library(virn_content STATIC ${VIRN_GENERATED_SOURCES})
  add_dependencies(virn_content virn_generated_assets)
  target_include_directories(virn_content PRIVATE ${PROJECT_SOURCE_DIR})
  virn_sanitize(virn_content)
  # The interface's pictures: linked by whatever links the interface, and nothing else.
  add_library(virn_pictures STATIC ${VIRN_GENERATED_PICTURE_SOURCES})
  add_dependencies(virn_pictures virn_generated_pictures)
  target_include_directories(virn_pictures PRIVATE ${PROJECT_SOURCE_DIR})
  virn_sanitize(virn_pictures)

  # Our code, as three libraries in the rooms' order; each links only the one below it, so a
  # call that reaches up a room fails to link in every program that stops below it:
  #   virn_engine    model/ (its own library) up to session/ and rig/: the engines, stages and
  #                  parameters. The parameters are the framework's audio-processor parameters,
  #                  whose module needs the framework's GUI modules; JUCE stays one library.
  #   virn_core      processor/: the processor and its services (the plug-in's core).
  #   virn_interface ui/ and app/: the editor and the standalone program's shell.
  virn_add_code_library(virn_engine dsp storage engines params chain stages session rig)
  # The content is linked by whatever links the engine, after it; our sources never wait for it.
  target_link_libraries(virn_engine PUBLIC VirnRigPlayer virn_model PkgConfig::VIRN_SYSLIBS INTERFACE virn_content)
  target_precompile_headers(virn_engine PRIVATE ${VIRN_JUCE_PRECOMPILED})
  virn_add_code_library(virn_core processor)
  target_link_libraries(virn_core PUBLIC virn_engine)
  target_precompile_headers(virn_core REUSE_FROM virn_engine)
  virn_add_code_library(virn_interface ui app)
  target_link_libraries(virn_interface PUBLIC virn_core INTERFACE virn_pictures)
  target_precompile_headers(virn_interface REUSE_FROM virn_engine)

  # The deliverables: JUCE's wrappers around the program. They take its code only: each wrapper
  # compiles with its own format's plug-in definitions, which the program's would contradict.
  add_library(virn_program_code INTERFACE)
  set_target_properties(virn_program_code PROPERTIES INTERFACE_LINK_LIBRARIES "$<LINK_ONLY:virn_interface>")
  foreach(wrapper VirnRigPlayer_VST3 VirnRigPlayer_Standalone)
    target_link_libraries(${wrapper} PRIVATE virn_program_code)
    if(VIRN_TSAN)
      # The thread sanitizer's stage runs tests only; a test that loads a deliverable asks for it.
      set_target_properties(${wrapper} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()

  get_target_property(vst3_bundle VirnRigPlayer_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
  set(VIRN_VST3_BUNDLE "${vst3_bundle}" PARENT_SCOPE)
  set(VIRN_STANDALONE "$<TARGET_FILE:VirnRigPlayer_Standalone>" PARENT_SCOPE)
endfunction()
