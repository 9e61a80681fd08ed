# Reference values of declared mixtures whose terms do or do not span the constant, and of the
# multicollinearity rule on a mixture-process model, for regression/tests/rlm_test.cpp.
# Reproduce with:  Rscript r_mixture_terms_reference.R > r_mixture_terms_reference.txt
# (R 4.2.2, run in this folder).
# Data "mix": a three-component mixture on a quarter lattice (components a, b, c add up to 1
# exactly in binary). Data "mixproc": the same ten blends at three levels of a process variable z
# (20, 25, 30), 30 runs.
# A model whose terms span the constant on a + b + c = 1 (it holds a, b and c, for instance) gets
# the centred analysis computed from lm's fit: SST = sum((y - mean(y))^2),
# SSR = sum((fitted - mean(y))^2), F on p - 1 and n - p degrees of freedom ("centred 1"). A model
# whose terms do not span it (b1,3 b2,3; a and b alone; the binary blends alone) is a fit through
# the origin: summary.lm's uncentred R-squared, adjusted R-squared and F on p and n - p
# ("centred 0").
# The case "mixproc_vif" runs the multicollinearity rule with threshold 7 as the regression window
# does: in each pass the variance inflation factors of a model without the constant term are the
# uncentred ones, VIF_j = sum(X_j^2) [(X'X)^-1]_jj, of the columns of the coded inputs (below); among the terms other than the linear blending
# terms a, b, c the one with the largest factor (the first on ties) leaves when its factor is 7 or
# more, and the model is fitted again. "removed" lists the terms in the order they left.
g <- function(x) paste(sprintf("%.17g", x), collapse = " ")
emit <- function(key, x) cat(key, g(x), "\n")
blends <- rbind(c(1, 0, 0), c(0, 1, 0), c(0, 0, 1), c(0.5, 0.5, 0), c(0.5, 0, 0.5), c(0, 0.5, 0.5),
                c(0.5, 0.25, 0.25), c(0.25, 0.5, 0.25), c(0.25, 0.25, 0.5), c(0.75, 0, 0.25))
ymix <- c(11.2, 9.4, 16.1, 15.3, 16.8, 10.1, 14.9, 12.7, 14.2, 14.4)
mix <- data.frame(y = ymix, a = blends[, 1], b = blends[, 2], c = blends[, 3])
zl <- c(20, 25, 30)
mixproc <- data.frame(a = rep(blends[, 1], 3), b = rep(blends[, 2], 3), c = rep(blends[, 3], 3),
                      z = rep(zl, each = nrow(blends)))
mixproc$y <- with(mixproc, round(10 * a + 8 * b + 15 * c + 9 * a * b + 6 * a * c - 4 * b * c +
                                 0.2 * a * z - 0.1 * b * z + 0.05 * c * z +
                                 0.3 * sin(7 * seq_along(a)), 3))
mixproc <- mixproc[, c("y", "a", "b", "c", "z")]
fmt <- function(x) format(x, digits = 15)
report <- function(name, df, terms, rterms, centred, removed = character(0)) {
  fit <- lm(as.formula(paste("y ~ 0 +", paste(rterms, collapse = " + "))), data = df)
  s <- summary(fit)
  y <- df$y
  n <- length(y)
  p <- length(coef(fit))
  e <- residuals(fit)
  h <- hatvalues(fit)
  sse <- sum(e^2)
  cat("case ", name, "\n", sep = "")
  cat("terms", terms, "\n")
  for (v in names(df)) cat("data", v, fmt(df[[v]]), "\n")
  emit("centred", centred)
  emit("coef", coef(fit))
  emit("se", s$coefficients[, 2])
  emit("sse", sse)
  if (centred) {
    sst <- sum((y - mean(y))^2)
    ssr <- sum((fitted(fit) - mean(y))^2)
    r2 <- ssr / sst
    f <- (ssr / (p - 1)) / (sse / (n - p))
    emit("ssr", ssr)
    emit("sst", sst)
    emit("df", c(p - 1, n - p, n - 1))
    emit("F", f)
    emit("pF", pf(f, p - 1, n - p, lower.tail = FALSE))
    emit("r2", r2)
    emit("adjr2", 1 - (n - 1) / (n - p) * (1 - r2))
  } else {
    emit("ssr", sum(fitted(fit)^2))
    emit("sst", sum(y^2))
    emit("df", c(p, n - p, n))
    emit("F", s$fstatistic[1])
    emit("pF", pf(s$fstatistic[1], p, n - p, lower.tail = FALSE))
    emit("r2", s$r.squared)
    emit("adjr2", s$adj.r.squared)
  }
  emit("sigma", s$sigma)
  emit("press", sum((e / (1 - h))^2))
  if (length(removed) > 0) cat("removed", removed, "\n")
  cat("end\n")
}
# Terms in the window's names (b1 = a, b2 = b, b3 = c, b4 = z) and in R's, listed in the order of R's
# coefficients (its main effects before its interactions).
rn <- c(b1 = "a", b2 = "b", b3 = "c", b4 = "z", "b1,2" = "a:b", "b1,3" = "a:c", "b2,3" = "b:c",
        "b1,4" = "a:z", "b2,4" = "b:z", "b3,4" = "c:z")
run <- function(name, df, terms, centred) report(name, df, terms, rn[terms], centred)
run("mix_b13_b23", mix, c("b1,3", "b2,3"), FALSE)
run("mix_b1_b2", mix, c("b1", "b2"), FALSE)
run("mix_blends_only", mix, c("b1,2", "b1,3", "b2,3"), FALSE)
run("mix_b1_b2_b12", mix, c("b1", "b2", "b1,2"), FALSE)
run("mix_linear", mix, c("b1", "b2", "b3"), TRUE)
run("mix_quadratic", mix, c("b1", "b2", "b3", "b1,2", "b1,3", "b2,3"), TRUE)
rn["b1,1"] <- "I(a^2)"
run("mix_b11_b2_b3_b12_b13", mix, c("b1,1", "b2", "b3", "b1,2", "b1,3"), TRUE)
run("mixproc_crossed", mixproc, c("b1,4", "b2,4", "b3,4"), FALSE)
run("mixproc_full", mixproc, c("b1", "b2", "b3", "b1,2", "b1,3", "b2,3", "b1,4", "b2,4", "b3,4"), TRUE)
# The multicollinearity rule.
terms <- c("b1", "b2", "b3", "b1,2", "b1,3", "b2,3", "b1,4", "b2,4", "b3,4")
all <- terms
removed <- character(0)
# The rule judges the terms on the process variable centred on its mean and scaled to unit standard
# deviation (the components stay in their fractions), as under "Стандартизация".
coded <- mixproc
coded$z <- (mixproc$z - mean(mixproc$z)) / sd(mixproc$z)
repeat {
  X <- model.matrix(as.formula(paste("y ~ 0 +", paste(rn[terms], collapse = " + "))), data = coded)
  vif <- colSums(X^2) * diag(solve(crossprod(X)))
  cand <- which(!(terms %in% c("b1", "b2", "b3")))
  if (length(cand) == 0) break
  j <- cand[which.max(abs(vif[cand]))]
  if (abs(vif[j]) < 7) break
  removed <- c(removed, terms[j])
  terms <- terms[-j]
}
report("mixproc_vif", mixproc, terms, rn[terms], TRUE, removed)
