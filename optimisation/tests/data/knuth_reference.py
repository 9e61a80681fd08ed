# Transcription of the random generator of the NSGA-II reference code (Deb, KanGAL, rand.c:
# warmup_random / advance_random / randomperc) to produce the expected first values of
# knuth_reference.txt. Run: python3 knuth_reference.py > knuth_reference.txt
oldrand = [0.0] * 55
jrand = 0

def advance_random():
    for j1 in range(24):
        new_random = oldrand[j1] - oldrand[j1 + 31]
        if new_random < 0.0:
            new_random += 1.0
        oldrand[j1] = new_random
    for j1 in range(24, 55):
        new_random = oldrand[j1] - oldrand[j1 - 24]
        if new_random < 0.0:
            new_random += 1.0
        oldrand[j1] = new_random

def warmup_random(seed):
    global jrand
    # (21 j) mod 54 visits only every third slot: the others keep their start value, 0.0 in a
    # fresh process, so each seed starts from a zeroed array.
    for i in range(55):
        oldrand[i] = 0.0
    oldrand[54] = seed
    new_random = 0.000000001
    prev_random = seed
    for j1 in range(1, 55):
        ii = (21 * j1) % 54
        oldrand[ii] = new_random
        new_random = prev_random - new_random
        if new_random < 0.0:
            new_random += 1.0
        prev_random = oldrand[ii]
    advance_random(); advance_random(); advance_random()
    jrand = 0

def randomperc():
    global jrand
    jrand += 1
    if jrand >= 55:
        jrand = 1
        advance_random()
    return oldrand[jrand]

# 0.0 is the seed of a job that sets none.
for seed in (0.5, 0.123456, 0.0):
    warmup_random(seed)
    print(repr(seed), " ".join(repr(randomperc()) for _ in range(120)))
