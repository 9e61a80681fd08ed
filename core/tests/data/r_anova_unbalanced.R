# Builds r_anova_unbalanced.txt, the fixture of anova_test.cpp for designs that are not complete
# balanced crossings: two-factor designs with empty factor combinations, unequal replication, a
# Latin square and a half fraction with a selected interaction, three factors with an empty cell.
# Run once with
#   Rscript r_anova_unbalanced.R > r_anova_unbalanced.txt        (R 4.2.2, base packages only)
# For each set: "select" (the interaction flags the analysis gets, pairs (1,2), (1,3), (2,3)),
# "skipped" (the pairs that cannot be estimated in that design), the observations
# ("row y level1 level2 ..."), then each source of R's sequential anova(lm(y ~ main effects +
# the estimable selected interactions)) ("source name df SS MS F"); a term that R drops because
# its columns add nothing has no line (0 degrees of freedom).
source("anova_sources.R")
set.seed(20240519)
emit <- function(name, d, select, skipped, formula) {
  factors <- d[, setdiff(names(d), "y"), drop = FALSE]
  cat("set", name, "\n")
  cat("factors", ncol(factors), "\n")
  cat("select", select, "\n")
  cat("skipped", skipped, "\n")
  for (i in seq_len(nrow(d))) cat("row", sprintf("%.17g", d$y[i]), as.character(unlist(factors[i, ])), "\n")
  tab <- anova(lm(formula, data = d))
  emit_sources(tab, factors)
  cat("end\n")
}
# Levels are named so that their order by text is their order here.
lv <- function(prefix, n) sprintf("%s%d", prefix, seq_len(n))
# A two-factor a x b design with r observations per cell and the given cells (row-major
# indices) left empty; cell means with main effects and an interaction, an offset of 100.
two <- function(a, b, r, empty) {
  g <- expand.grid(B = lv("b", b), A = lv("a", a), rep = seq_len(r), stringsAsFactors = FALSE)
  cell <- (match(g$A, lv("a", a)) - 1) * b + match(g$B, lv("b", b))
  g <- g[!(cell %in% empty), ]
  ea <- rnorm(a); eb <- rnorm(b); eab <- matrix(rnorm(a * b, sd = 0.5), a, b)
  ia <- match(g$A, lv("a", a)); ib <- match(g$B, lv("b", b))
  g$y <- 100 + ea[ia] + eb[ib] + eab[cbind(ia, ib)] + rnorm(nrow(g), sd = 0.4)
  d <- data.frame(y = g$y, A = g$A, B = g$B)
  d[order(runif(nrow(d))), ]
}
emit("empty3x4", two(3, 4, 2, c(7)), "1", "0", y ~ A * B)
emit("empty2x3", two(2, 3, 3, c(2)), "1", "0", y ~ A * B)
emit("empty4x3", two(4, 3, 2, c(5)), "1", "0", y ~ A * B)
emit("twoempty3x4", two(3, 4, 2, c(1, 12)), "1", "0", y ~ A * B)
emit("twoempty4x5", two(4, 5, 3, c(3, 14)), "1", "0", y ~ A * B)
emit("empty5x3", two(5, 3, 2, c(9)), "1", "0", y ~ A * B)
# Unequal replication with an empty cell: the pair's interaction cannot be estimated (cells of
# unequal size), the main effects are sequential.
u <- two(3, 4, 3, c(6))
u <- u[-c(1, 2, 5), ]
emit("unequal3x4", u, "1", "1", y ~ A + B)
# 3 x 3 Latin square, two replicates: the interaction A:B keeps 4 - 2 degrees of freedom after C.
sq <- expand.grid(A = 1:3, B = 1:3, rep = 1:2)
sq$C <- (sq$A + sq$B) %% 3 + 1
sq$y <- 50 + sq$A - 0.5 * sq$B + 0.3 * sq$C + 0.2 * sq$A * sq$B + rnorm(nrow(sq), sd = 0.3)
emit("latin3", data.frame(y = sq$y, A = lv("a", 3)[sq$A], B = lv("b", 3)[sq$B], C = lv("c", 3)[sq$C]),
     "1 0 0", "0 0 0", y ~ A + B + C + A:B)
# Half fraction 2^(3-1), C = AB, two replicates: the interaction A:B is C again.
hf <- expand.grid(A = c(-1, 1), B = c(-1, 1), rep = 1:2)
hf$C <- hf$A * hf$B
hf$y <- 10 + hf$A + 2 * hf$B - hf$C + rnorm(nrow(hf), sd = 0.2)
emit("halffraction", data.frame(y = hf$y, A = ifelse(hf$A < 0, "a1", "a2"), B = ifelse(hf$B < 0, "b1", "b2"),
                                C = ifelse(hf$C < 0, "c1", "c2")),
     "1 0 0", "1 0 0", y ~ A + B + C + A:B)
# Three factors 2 x 3 x 2, two replicates, one combination of all three missing: main effects
# (every pair has combinations of unequal size, so none can be estimated).
t3 <- expand.grid(A = 1:2, B = 1:3, C = 1:2, rep = 1:2)
t3 <- t3[!(t3$A == 2 & t3$B == 3 & t3$C == 1), ]
t3$y <- 20 + t3$A + 0.7 * t3$B - t3$C + 0.4 * t3$A * t3$C + rnorm(nrow(t3), sd = 0.5)
emit("threeway", data.frame(y = t3$y, A = lv("a", 2)[t3$A], B = lv("b", 3)[t3$B], C = lv("c", 2)[t3$C]),
     "0 0 0", "1 1 1", y ~ A + B + C)
