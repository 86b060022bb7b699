# The two deliverables, and the one static library that holds JUCE and all of the
# program's code. Tests, benchmarks and tools link that library through virn::shared,
# so JUCE is compiled exactly once per build tree.

# Debian's JUCE is built against the system codecs and image libraries.
pkg_check_modules(VIRN_SYSLIBS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)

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

  set(program_sources)
  foreach(dir dsp storage engines params chain stages session rig processor ui app assets)
    virn_glob_sources(found ${PROJECT_SOURCE_DIR}/${dir})
    list(APPEND program_sources ${found})
  endforeach()
  # The content generators are programs of their own (assets/CMakeLists.txt).
  list(FILTER program_sources EXCLUDE REGEX "/assets/generators/")
  target_sources(VirnRigPlayer PRIVATE ${program_sources} ${VIRN_GENERATED_SOURCES})
  add_dependencies(VirnRigPlayer virn_generated_assets)
  target_include_directories(VirnRigPlayer PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)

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
    JUCE_MODAL_LOOPS_PERMITTED=1)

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
      virn_model
      PkgConfig::VIRN_SYSLIBS
      juce::juce_recommended_config_flags)
  virn_sanitize(VirnRigPlayer)
  if(VIRN_SANITIZER_FLAGS)
    # Whatever links the shared code (the deliverables too) needs the sanitizer runtimes.
    target_link_options(VirnRigPlayer INTERFACE ${VIRN_SANITIZER_FLAGS})
  endif()

  # Only our own sources get our warning set; JUCE's module sources keep theirs.
  set_source_files_properties(${program_sources} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Wno-unused-parameter;-Wno-dangling-pointer$<$<BOOL:${VIRN_WERROR}>:;-Werror>")
  foreach(src IN LISTS program_sources)
    if(src MATCHES "_avx2\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-Wall;-Wextra;-Wno-unused-parameter;-Wno-dangling-pointer$<$<BOOL:${VIRN_WERROR}>:;-Werror>")
    elseif(src MATCHES "_avx512\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-mavx512f;-mavx512vl;-Wall;-Wextra;-Wno-unused-parameter;-Wno-dangling-pointer$<$<BOOL:${VIRN_WERROR}>:;-Werror>")
    endif()
  endforeach()

  # What tests, benchmarks and tools link instead of compiling JUCE again.
  add_library(virn_shared INTERFACE)
  add_library(virn::shared ALIAS virn_shared)
  target_include_directories(virn_shared INTERFACE $<TARGET_PROPERTY:VirnRigPlayer,INCLUDE_DIRECTORIES>)
  target_compile_definitions(virn_shared INTERFACE $<TARGET_PROPERTY:VirnRigPlayer,COMPILE_DEFINITIONS>)
  target_link_libraries(virn_shared INTERFACE VirnRigPlayer)

  get_target_property(vst3_bundle VirnRigPlayer_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
  set(VIRN_VST3_BUNDLE "${vst3_bundle}" PARENT_SCOPE)
  set(VIRN_STANDALONE "$<TARGET_FILE:VirnRigPlayer_Standalone>" PARENT_SCOPE)
endfunction()
