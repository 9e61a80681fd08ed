# Reference values of a Scheffé quadratic whose centroid is typed rounded, for the declared-mixture
# table of regression/tests/rlm_test.cpp.
# Reproduce with:  Rscript r_declared_mixture_reference.R > r_declared_mixture_reference.txt
# (R 4.2.2, run in this folder).
# Design: simplex centroid in three components, vertices and edge midpoints twice, the centroid
# twice, a third typed with 2, 3, 4 and 15 decimals (its components add up to 0.99 .. 1 - 1e-15).
# The model is declared a mixture, so its analysis of variance is the centred one computed from
# lm's fit as in scheffe_reference.R: SST = sum((y - mean(y))^2), SSR = sum((fitted - mean(y))^2),
# F on p - 1 and n - p degrees of freedom. summary.lm's uncentred R-squared and F (the figures of
# a fit through the origin) are written as r2uncentred and Funcentred. R-squared is SSR / SST:
# the fitted values of proportions that miss 1 do not average to the mean of y, so SSR + SSE
# differs from SST (by 0.3% at 2 decimals), and 1 - SSE / SST is another figure.
g <- function(x) paste(sprintf("%.17g", x), collapse = " ")
emit <- function(key, x) cat(key, g(x), "\n")
pts <- rbind(c(1, 0, 0), c(0, 1, 0), c(0, 0, 1), c(0.5, 0.5, 0), c(0.5, 0, 0.5), c(0, 0.5, 0.5))
y <- c(11, 9.4, 16.4, 15.2, 16.9, 10.3, 11.8, 8.9, 16.1, 14.8, 17.1, 9.9, 13.6, 13.1)
for (third in c("0.33", "0.333", "0.3333", "0.333333333333333")) {
  t <- as.numeric(third)
  df <- data.frame(y = y, a = c(rep(pts[, 1], 2), t, t), b = c(rep(pts[, 2], 2), t, t),
                   c = c(rep(pts[, 3], 2), t, t))
  fit <- lm(y ~ 0 + a + b + c + a:b + a:c + b:c, data = df)
  s <- summary(fit)
  n <- length(y)
  p <- length(coef(fit))
  e <- residuals(fit)
  h <- hatvalues(fit)
  sse <- sum(e^2)
  sst <- sum((y - mean(y))^2)
  ssr <- sum((fitted(fit) - mean(y))^2)
  r2 <- ssr / sst  # R = sqrt(SSR / SST): with rounded proportions SSR + SSE misses SST
  f <- (ssr / (p - 1)) / (sse / (n - p))
  cat("case third_", third, "\n", sep = "")
  cat("terms b1 b2 b3 b1,2 b1,3 b2,3\n")
  cat("data y", y, "\n")
  for (v in c("a", "b", "c")) cat("data", v, ifelse(df[[v]] == t, third, format(df[[v]])), "\n")
  emit("coef", coef(fit))
  emit("se", s$coefficients[, 2])
  emit("sse", sse)
  emit("ssr", ssr)
  emit("sst", sst)
  emit("df", c(p - 1, n - p, n - 1))
  emit("F", f)
  emit("pF", pf(f, p - 1, n - p, lower.tail = FALSE))
  emit("r2", r2)
  emit("adjr2", 1 - (n - 1) / (n - p) * (1 - r2))
  emit("sigma", s$sigma)
  emit("press", sum((e / (1 - h))^2))
  emit("r2uncentred", s$r.squared)
  emit("Funcentred", s$fstatistic[1])
  cat("end\n")
}
