#!/usr/bin/env python3
"""Trains one WaveNet capture of a reference amp from an input/output pair and writes it as a
.nam file with its recipe beside it.

Needs PyTorch and NumPy (./setup --generators installs them); the program's
build never runs this, the generated files are committed.
"""
import argparse
import json
import math
import os
import signal
import struct
import sys
import time

try:
    import numpy as np
    import torch
    import torch.nn as nn
except ImportError:
    sys.exit("train_capture.py needs PyTorch and NumPy: ./setup --generators installs them")


def read_wav(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + ": not a WAV file")
    pos, fmt = 12, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            if fmt is None or fmt[0] != 3 or fmt[1] != 1 or fmt[5] != 32:
                raise ValueError(path + ": expected mono 32-bit float")
            return np.frombuffer(body, dtype="<f4").astype(np.float32), fmt[2]
        pos += 8 + size + (size & 1)
    raise ValueError(path + ": no data")


# The standard WaveNet of the capture format: layer arrays of dilated kernel-3 convolutions,
# each layer mixing in the input, a Tanh, a 1x1 back into the residual path, and the
# activations summed into a head that the next array continues.
class Layer(nn.Module):
    def __init__(self, channels, dilation):
        super().__init__()
        self.conv = nn.Conv1d(channels, channels, 3, dilation=dilation)
        self.mixin = nn.Conv1d(1, channels, 1, bias=False)
        self.out = nn.Conv1d(channels, channels, 1)

    def forward(self, x, c):
        z = self.conv(x)
        z = torch.tanh(z + self.mixin(c)[:, :, -z.shape[2]:])
        return x[:, :, -z.shape[2]:] + self.out(z), z


class LayerArray(nn.Module):
    def __init__(self, input_size, channels, head_size, dilations, head_bias):
        super().__init__()
        self.rechannel = nn.Conv1d(input_size, channels, 1, bias=False)
        self.layers = nn.ModuleList([Layer(channels, d) for d in dilations])
        self.head = nn.Conv1d(channels, head_size, 1, bias=head_bias)

    def forward(self, x, c, head):
        x = self.rechannel(x)
        for layer in self.layers:
            x, z = layer(x, c)
            head = z if head is None else head[:, :, -z.shape[2]:] + z
        return self.head(head), x


class WaveNet(nn.Module):
    def __init__(self, config):
        super().__init__()
        self.config = config
        self.arrays = nn.ModuleList(
            [LayerArray(l["input_size"], l["channels"], l["head_size"], l["dilations"], l["head_bias"])
             for l in config["layers"]])
        self.head_scale = config["head_scale"]
        self.receptive = 1 + sum(2 * d for l in config["layers"] for d in l["dilations"])

    def forward(self, x):
        c, y, head = x, x, None
        for a in self.arrays:
            head, y = a(y, c, head)
        return self.head_scale * head

    def export_weights(self):
        w = []
        for a in self.arrays:
            w.append(a.rechannel.weight.flatten())
            for layer in a.layers:
                w += [layer.conv.weight.flatten(), layer.conv.bias.flatten(), layer.mixin.weight.flatten(),
                      layer.out.weight.flatten(), layer.out.bias.flatten()]
            w.append(a.head.weight.flatten())
            if a.head.bias is not None:
                w.append(a.head.bias.flatten())
        w.append(torch.tensor([self.head_scale]))
        return torch.cat([t.detach().double() for t in w]).tolist()

    def import_weights(self, weights):
        # The inverse of export_weights, in its order, so a run can go on from a written capture.
        params = []
        for a in self.arrays:
            params.append(a.rechannel.weight)
            for layer in a.layers:
                params += [layer.conv.weight, layer.conv.bias, layer.mixin.weight, layer.out.weight, layer.out.bias]
            params.append(a.head.weight)
            if a.head.bias is not None:
                params.append(a.head.bias)
        if len(weights) != sum(p.numel() for p in params) + 1:
            raise ValueError("the capture's weights do not fit this shape")
        at = 0
        with torch.no_grad():
            for p in params:
                p.copy_(torch.tensor(weights[at:at + p.numel()], dtype=p.dtype).reshape(p.shape))
                at += p.numel()


def widens(small, big):
    """Whether a capture of shape small can grow into shape big: the same layer arrays and
    dilations, each array as wide or wider."""
    keys = ("kernel_size", "dilations", "activation", "gated", "head_bias")
    return (len(small["layers"]) == len(big["layers"]) and small["head_scale"] == big["head_scale"] and all(
        all(s[k] == b[k] for k in keys) and s["channels"] <= b["channels"] and s["head_size"] <= b["head_size"]
        and s["input_size"] <= b["input_size"] for s, b in zip(small["layers"], big["layers"])))


def widen(model, small_config, weights):
    """Loads a narrower capture into model so that the wider network plays exactly what the
    narrow one played: the narrow weights fill the first channels, every weight from a new
    channel into an old one is zero, and the weights into the new channels keep their random
    start, so the new channels are live and learn from the first step."""
    small = WaveNet(small_config)
    small.import_weights(weights)
    with torch.no_grad():
        for ps, pb in zip(small.parameters(), model.parameters()):
            pb[:ps.shape[0]] = 0
            pb[tuple(slice(0, n) for n in ps.shape)] = ps


def shape_config(channels0, channels1, layers):
    dilations = [2 ** i for i in range(10)] * (layers // 10) + [2 ** i for i in range(layers % 10)]
    return {
        "layers": [
            {"input_size": 1, "condition_size": 1, "channels": channels0, "head_size": channels1, "kernel_size": 3,
             "dilations": dilations, "activation": "Tanh", "gated": False, "head_bias": False},
            {"input_size": channels0, "condition_size": 1, "channels": channels1, "head_size": 1, "kernel_size": 3,
             "dilations": dilations, "activation": "Tanh", "gated": False, "head_bias": True},
        ],
        "head": None,
        "head_scale": 0.02,
    }


def esr(model, x, y):
    with torch.no_grad():
        pred = model(torch.from_numpy(x)[None, None, :])[0, 0].numpy()
    target = y[model.receptive - 1:]
    return float(np.sum((target - pred) ** 2) / max(np.sum(target ** 2), 1e-20))


def loudness_db(y):
    # Mean power of the output in dB full scale over its loud half, the figure a player's level
    # match starts from.
    frames = y[: len(y) // 4800 * 4800].reshape(-1, 4800)
    p = np.sort(np.mean(frames.astype(np.float64) ** 2, axis=1))
    loud = p[len(p) // 2:]
    return float(10.0 * math.log10(max(np.mean(loud), 1e-20)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--input", required=True)
    ap.add_argument("--output", required=True)
    ap.add_argument("--val-input", required=True)
    ap.add_argument("--val-output", required=True)
    ap.add_argument("--nam", required=True)
    ap.add_argument("--recipe", required=True, help="JSON text of the recipe (voicing, settings, seeds)")
    ap.add_argument("--metadata", required=True, help="JSON text of the .nam metadata")
    ap.add_argument("--channels", default="16,8")
    ap.add_argument("--layers", type=int, default=10)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--minutes", type=float, default=30.0)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--batch", type=int, default=8)
    ap.add_argument("--segment", type=int, default=8192)
    ap.add_argument("--lr", type=float, default=4e-3)
    ap.add_argument("--target-esr", type=float, default=0.0)
    ap.add_argument("--init", default="", help="a .nam of the same or a narrower shape to go on training from")
    ap.add_argument("--warmup", type=int, default=300, help="steps over which the rate rises to --lr")
    ap.add_argument("--ema", type=float, default=0.998, help="decay of the weight average also checked (0: off)")
    ap.add_argument("--extra-input", action="append", default=[],
                    help="more training material (playing only), appended; may be given more than once")
    ap.add_argument("--extra-output", action="append", default=[], help="the amp's render of each --extra-input")
    ap.add_argument("--loudness-output", default="",
                    help="the amp's render the loudness is measured on (default: --val-output)")
    ap.add_argument("--loss-norm", choices=("batch", "signal"), default="batch",
                    help="divide each step's squared error by its batch's power or by the whole output's")
    args = ap.parse_args()

    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    rng = np.random.default_rng(args.seed)

    x, rate = read_wav(args.input)
    y, _ = read_wav(args.output)
    vx, _ = read_wav(args.val_input)
    vy, _ = read_wav(args.val_output)
    c0, c1 = (int(v) for v in args.channels.split(","))
    config = shape_config(c0, c1, args.layers)
    model = WaveNet(config)
    if len(args.extra_input) != len(args.extra_output):
        sys.exit("each --extra-input needs its --extra-output")
    for extra_in, extra_out in zip(args.extra_input, args.extra_output):
        ex, _ = read_wav(extra_in)
        ey, _ = read_wav(extra_out)
        if len(ex) != len(ey):
            sys.exit("%s and %s differ in length" % (extra_in, extra_out))
        # Silence as long as the network's reach between the two, so no segment hears the end
        # of one render as the past of the other.
        gap = np.zeros(model.receptive, dtype=x.dtype)
        x = np.concatenate([x, gap, ex.astype(x.dtype)])
        y = np.concatenate([y, gap, ey.astype(y.dtype)])
    # A batch of quiet segments divided by its own power weighs as much as a loud one, although
    # the error a player hears, and the score on a phrase, is the error's share of the whole
    # output; the whole output's power as divisor weighs every sample alike.
    signal_power = float(np.mean(y.astype(np.float64) ** 2))
    if args.init:
        doc = json.load(open(args.init))
        if doc.get("config") == config:
            model.import_weights(doc["weights"])
        elif isinstance(doc.get("config"), dict) and widens(doc["config"], config):
            widen(model, doc["config"], doc["weights"])
        else:
            sys.exit(args.init + ": not of the shape being trained, nor a narrower one")
    opt = torch.optim.Adam(model.parameters(), lr=args.lr)
    rf = model.receptive
    span = rf - 1 + args.segment
    budget = args.minutes * 60.0
    start = time.time()
    best, best_weights, step = float("inf"), None, 0
    if args.init:
        # A run that goes on from a capture never hands back anything worse than it started from.
        best, best_weights = esr(model, vx, vy), model.export_weights()
        print("%s starts at val ESR %.5f" % (os.path.basename(args.nam), best), flush=True)
    lr_end = args.lr / 40.0
    next_check = 60.0
    # A run told to stop (SIGTERM, Ctrl-C) still writes its best network so far.
    stop = []
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.append(True))
    # A fresh Adam takes full-size steps before it has seen the gradients' scale, which throws a
    # network that goes on from a capture well off its minimum; the rate therefore rises over the
    # first steps. The average of the recent weights sits nearer the minimum than any one noisy
    # step, so each check scores it as well and keeps whichever is better.
    params = list(model.parameters())
    average = [q.detach().clone() for q in params] if args.ema > 0 else None

    def check():
        candidates = [("", esr(model, vx, vy), model.export_weights())]
        if average is not None:
            current = [q.detach().clone() for q in params]
            with torch.no_grad():
                for q, a in zip(params, average):
                    q.copy_(a)
            candidates.append((" average", esr(model, vx, vy), model.export_weights()))
            with torch.no_grad():
                for q, c in zip(params, current):
                    q.copy_(c)
        return candidates

    def keep_best(scores):
        return min([(best, best_weights)] + [(e, w) for _, e, w in scores], key=lambda c: c[0])

    while True:
        elapsed = time.time() - start
        if elapsed > budget or stop:
            break
        warm = min(1.0, (step + 1) / args.warmup) if args.warmup > 0 else 1.0
        for g in opt.param_groups:
            g["lr"] = warm * args.lr * (lr_end / args.lr) ** (elapsed / budget)
        starts = rng.integers(0, len(x) - span, size=args.batch)
        xb = torch.from_numpy(np.stack([x[s:s + span] for s in starts]))[:, None, :]
        yb = torch.from_numpy(np.stack([y[s + rf - 1:s + span] for s in starts]))[:, None, :]
        pred = model(xb)
        power = signal_power if args.loss_norm == "signal" else torch.mean(yb ** 2)
        loss = torch.mean((pred - yb) ** 2) / (power + 1e-9)
        opt.zero_grad()
        loss.backward()
        opt.step()
        if average is not None:
            with torch.no_grad():
                for a, q in zip(average, params):
                    a.mul_(args.ema).add_(q, alpha=1.0 - args.ema)
        step += 1
        if elapsed > next_check:
            next_check += 60.0
            scores = check()
            print("%s step %d %.0f s loss %.5f val ESR %s" % (
                os.path.basename(args.nam), step, elapsed, loss.item(),
                " ".join("%.5f%s" % (e, what) for what, e, _ in scores)), flush=True)
            best, best_weights = keep_best(scores)
            if args.target_esr > 0 and best < args.target_esr * 0.5:
                break
    best, best_weights = keep_best(check())

    metadata = json.loads(args.metadata)
    # The level the player's match reads: the output's loudness on the check material, the
    # same phrase for every capture whatever it was chosen by, so that levels compare.
    loud = read_wav(args.loudness_output)[0] if args.loudness_output else vy
    metadata["loudness"] = round(loudness_db(loud), 3)
    metadata["validation_esr"] = round(best, 6)
    doc = {
        "version": "0.5.4",
        "architecture": "WaveNet",
        "config": config,
        "weights": [float("%.8g" % w) for w in best_weights],
        "sample_rate": float(rate),
        "metadata": metadata,
    }
    tmp = args.nam + ".part"
    with open(tmp, "w") as f:
        json.dump(doc, f, separators=(",", ":"))
    os.replace(tmp, args.nam)
    recipe = json.loads(args.recipe)
    recipe.update({"shape": config, "training_seed": args.seed, "steps": step, "minutes": round(
        (time.time() - start) / 60.0, 1), "validation_esr": round(best, 6), "batch": args.batch,
        "segment": args.segment, "learning_rate": args.lr,
        "warmup_steps": args.warmup, "weight_average_decay": args.ema, "loss_norm": args.loss_norm})
    if args.init:
        # A continued run's recipe is that of the run it went on from plus this one.
        before = args.init[:-4] + ".recipe.json"
        recipe["continued_from"] = json.load(open(before)) if os.path.exists(before) else os.path.basename(args.init)
    with open(args.nam[:-4] + ".recipe.json", "w") as f:
        json.dump(recipe, f, indent=2)
        f.write("\n")
    print("%s: validation ESR %.5f after %d steps" % (args.nam, best, step), flush=True)


if __name__ == "__main__":
    main()
