# Reference of the multicollinearity rule on inputs far from 0 against their spread, for
# regression/tests/rlm_test.cpp. Reproduce with:
#   Rscript r_vif_offsets_reference.R > r_vif_offsets_reference.txt   (R 4.2.2, run in this folder)
# The rule, as the regression window runs it with threshold 7: in each pass the variance inflation
# factors of the terms are computed on the inputs centred on their means and scaled to unit
# standard deviation (a declared mixture's components stay in their fractions): with "b0" the
# factors of the centred correlation, VIF_j = 1/(1 - R^2_j) of column j on the others; without it
# (a declared mixture) the uncentred ones, VIF_j = sum(X_j^2) [(X'X)^-1]_jj. Among the terms other
# than "b0" and the mixture's linear terms the one with the largest factor (the first on ties)
# leaves when its factor is 7 or more, and the model is fitted again. Each group of cases holds the
# same data at other offsets or in other units; "removed" lists the terms in the order they left
# (none: no line), "vif" the factors of the final model (0 for "b0").
#   mixproc_z0, mixproc_z150: ten blends of a three-component mixture (a, b, c) at three levels of
#     a process variable z = 0 +- 15 and 150 +- 15; Scheffe quadratic with the blends' z terms.
#   narrow_z0, narrow_z150: a mixture in a narrow region (a 0.5-0.7, b 0.2-0.4), whose linear
#     terms have large factors, at two levels of z; the same model.
#   temp_C, temp_K: a quadratic in a temperature (20-80 degrees C, or the same + 273.15 K) and a
#     time (10-30 min).
#   part_mm, part_dev: an interaction of a diameter 100 +- 0.1 mm and a mass 50 +- 0.05 g (in mm and
#     g, or as deviations from 100 mm and 50 g).
g <- function(x) paste(sprintf("%.17g", x), collapse = " ")
# The data are written with 15 digits; every value is rounded so that the text is its very Double.
d15 <- function(x) paste(sprintf("%.15g", x), collapse = " ")
rname <- function(t, names) {
  if (t == "b0") return("1")
  v <- as.integer(strsplit(substring(t, 2), ",")[[1]])
  paste0("I(", paste(names[v], collapse = "*"), ")")
}
vifs <- function(df, terms, inputs, mixture) {
  coded <- df
  for (i in seq_along(inputs))
    if (!(i %in% mixture)) coded[[inputs[i]]] <- (df[[inputs[i]]] - mean(df[[inputs[i]]])) / sd(df[[inputs[i]]])
  rhs <- sapply(setdiff(terms, "b0"), rname, names = inputs)
  f <- as.formula(paste("y ~", if ("b0" %in% terms) "1" else "0", "+", paste(rhs, collapse = " + ")))
  X <- model.matrix(f, data = coded)
  if ("b0" %in% terms) {
    out <- sapply(2:ncol(X), function(j) 1 / (1 - summary(lm(X[, j] ~ X[, -c(1, j)]))$r.squared))
    c(0, out)
  } else {
    colSums(X^2) * diag(solve(crossprod(X)))
  }
}
rule <- function(name, df, terms, inputs, mixture = integer(0)) {
  linear <- paste0("b", mixture)
  removed <- character(0)
  repeat {
    v <- vifs(df, terms, inputs, mixture)
    cand <- which(!(terms %in% c("b0", linear)))
    if (length(cand) == 0) break
    j <- cand[which.max(abs(v[cand]))]
    if (abs(v[j]) < 7) break
    removed <- c(removed, terms[j])
    terms <- terms[-j]
  }
  cat("case", name, "\n")
  cat("terms", terms, "\n")
  cat("data y", d15(df$y), "\n")
  for (nm in inputs) cat("data", nm, d15(df[[nm]]), "\n")
  if (length(mixture) > 0) cat("mixture", mixture, "\n")
  if (length(removed) > 0) cat("removed", removed, "\n")
  cat("vif", g(v), "\n")
  cat("end\n")
}
full <- c("b1", "b2", "b3", "b1,2", "b1,3", "b2,3", "b1,4", "b2,4", "b3,4")
blends <- rbind(c(1, 0, 0), c(0, 1, 0), c(0, 0, 1), c(0.5, 0.5, 0), c(0.5, 0, 0.5), c(0, 0.5, 0.5),
                c(0.5, 0.25, 0.25), c(0.25, 0.5, 0.25), c(0.25, 0.25, 0.5), c(0.75, 0, 0.25))
u <- rep(c(-1, 0, 1), each = nrow(blends))
a <- rep(blends[, 1], 3); b <- rep(blends[, 2], 3); cc <- rep(blends[, 3], 3)
y <- round(10 * a + 8 * b + 15 * cc + 9 * a * b + 6 * a * cc - 4 * b * cc + 3 * a * u - 1.5 * b * u +
           0.75 * cc * u + 0.3 * sin(7 * seq_along(a)), 3)
for (z0 in c(0, 150)) rule(paste0("mixproc_z", z0), data.frame(y = y, a = a, b = b, c = cc, z = z0 + 15 * u), full,
                           c("a", "b", "c", "z"), 1:3)
s <- c(0, 0.5, 1, 0, 0.5, 1, 0, 0.5, 0.25)
t <- c(0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 0.25)
u <- rep(c(-1, 1), each = length(s))
a <- rep(round(0.5 + 0.2 * s, 10), 2); b <- rep(round(0.2 + 0.2 * t, 10), 2); cc <- round(1 - a - b, 10)
y <- round(20 * a + 12 * b + 30 * cc + 15 * a * b - 10 * a * cc + 2 * a * u + 4 * cc * u +
           0.2 * sin(5 * seq_along(a)), 3)
for (z0 in c(0, 150)) rule(paste0("narrow_z", z0), data.frame(y = y, a = a, b = b, c = cc, z = z0 + 15 * u), full,
                           c("a", "b", "c", "z"), 1:3)
grid <- expand.grid(T = c(20, 35, 50, 65, 80), time = c(10, 20, 30))
grid <- rbind(grid, grid[c(3, 8, 13), ])
y <- with(grid, round(40 + 0.3 * (T - 50) - 0.004 * (T - 50)^2 + 0.5 * (time - 20) - 0.01 * (time - 20)^2 +
                        0.002 * (T - 50) * (time - 20) + 0.4 * sin(3 * seq_along(T)), 3))
quad <- c("b0", "b1", "b2", "b1,1", "b2,2", "b1,2")
rule("temp_C", data.frame(y = y, T = grid$T, time = grid$time), quad, c("T", "time"))
rule("temp_K", data.frame(y = y, T = round(grid$T + 273.15, 2), time = grid$time), quad, c("T", "time"))
set.seed(88)
du <- round(runif(30, -1, 1), 2); mu <- round(runif(30, -1, 1), 2)
y <- round(55 + 3 * du + 2 * mu + 0.6 * du * mu + rnorm(30, 0, 0.3), 2)
rule("part_mm", data.frame(y = y, d = round(100 + 0.1 * du, 3), m = round(50 + 0.05 * mu, 4)), c("b0", "b1", "b2", "b1,2"),
     c("d", "m"))
rule("part_dev", data.frame(y = y, d = round(0.1 * du, 3), m = round(0.05 * mu, 4)), c("b0", "b1", "b2", "b1,2"), c("d", "m"))
