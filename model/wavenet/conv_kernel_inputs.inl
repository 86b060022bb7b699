// The input counts of common captures get kernels unrolled for them, the rest the generic one:
// `slab<M>` around the `slab_frames<M, IN>` of the including file (the AVX2 and AVX-512 builds).
// Include inside an anonymous namespace.

template <int M> void slab(const ConvArgs& a, int lane0)
{
    switch (a.in)
    {
    case 1:
        slab_frames<M, 1>(a, lane0);
        break;
    case 8:
        slab_frames<M, 8>(a, lane0);
        break;
    case 12:
        slab_frames<M, 12>(a, lane0);
        break;
    case 16:
        slab_frames<M, 16>(a, lane0);
        break;
    case 24:
        slab_frames<M, 24>(a, lane0);
        break;
    case 32:
        slab_frames<M, 32>(a, lane0);
        break;
    default:
        slab_frames<M, 0>(a, lane0);
        break;
    }
}
