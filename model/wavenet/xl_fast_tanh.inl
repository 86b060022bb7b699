// The rational tanh of the XL kernels on eight lanes, shared by the AVX2 and AVX-512 builds so that
// both give the same bits. Include inside an anonymous namespace of a file compiled for AVX2/FMA.

inline __m256 tanh8(__m256 z)
{
    const __m256 sign_mask = _mm256_set1_ps(-0.0f);
    const __m256 x = _mm256_min_ps(_mm256_max_ps(z, _mm256_set1_ps(-7.905311f)), _mm256_set1_ps(7.905311f));
    const __m256 s = _mm256_mul_ps(x, x);
    __m256 p = _mm256_set1_ps(-2.7607684e-16f);
    p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(2.000188e-13f));
    p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(-8.604672e-11f));
    p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(5.1222973e-08f));
    p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(1.48572235e-05f));
    p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(0.00063726195f));
    p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(0.0048935246f));
    __m256 q = _mm256_fmadd_ps(_mm256_set1_ps(1.1982584e-06f), s, _mm256_set1_ps(0.00011853471f));
    q = _mm256_fmadd_ps(q, s, _mm256_set1_ps(0.0022684347f));
    q = _mm256_fmadd_ps(q, s, _mm256_set1_ps(0.004893525f));
    const __m256 r = _mm256_div_ps(_mm256_mul_ps(x, p), q);
    const __m256 tiny = _mm256_cmp_ps(_mm256_andnot_ps(sign_mask, z), _mm256_set1_ps(0.0004f), _CMP_LT_OQ);
    return _mm256_blendv_ps(r, z, tiny);
}
