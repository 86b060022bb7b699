#pragma once
// The neural amp-model library (namespace nam): Eigen and nlohmann/json only, no JUCE.
//
// Where things live:
//   dsp.h                  DSP (the model interface) and Buffer (input history base)
//   activations.h          ActivationConfig, activations::Activation family, make_activation
//   activation_kernels.h   per-value formulas; activations_avx2.cpp the vector bodies
//   model_file.h           ModelFileData, NamFileValidationError, read_nam_file_json
//   version.h              the version policy (check_model_version)
//   registry.h             ModelConfig, ConfigParser, ConfigParserRegistry, family hook
//   families.cpp           registers every family when the registry is first used
//   loader.h               load_model_file, model_from_json, create_model, load flags
//   wav_reader.h           read_wav_impulse_response (IR files loaded as Linear models)
//   frame_ring_buffer.h    history of past frames for DilatedConv1d
//   dilated_conv1d.h       DilatedConv1d; pointwise_conv.h PointwiseConv
//   conv_kernels.h         their inner loops; conv_kernels_avx2.cpp the vector bodies
//   cpu_features.h         cpu_has_avx2_fma(), checked before any *_avx2 code runs
//   linear.h, partitioned_convolution.h   the Linear model (direct and FFT forms)
//   convnet.h, lstm.h, sequential.h, container.h, slimmable_model.h   the other models
//   wavenet/               the WaveNet family
//
// Rules for *_avx2.cpp files: they are compiled with -mavx2 -mfma, so they include no Eigen
// header (its alignment assumptions change with the flags) and no other code that could be
// emitted as a shared inline copy; they take raw float pointers, use unaligned loads, and are
// entered only after cpu_has_avx2_fma(). Their scalar tails use the same single-rounding steps
// so that a value's result does not depend on its position.
//
// Threads: building and loading (and Reset, set_max_buffer_size, warm_up) run off the audio
// thread; process runs on the audio thread and allocates nothing for blocks within the size
// given to Reset.

#include "model/activations.h"
#include "model/dsp.h"
#include "model/loader.h"
#include "model/model_file.h"
#include "model/registry.h"
#include "model/slimmable_model.h"
#include "model/version.h"
