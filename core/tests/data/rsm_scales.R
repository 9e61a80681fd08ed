# Reference predictions of the response-surface predictor at every scale of the data, computed
# once with R's lm (QR least squares) by
#   Rscript rsm_scales.R > rsm_scales.csv        (R 4.2.2)
# Each case scales the inputs x = ox + sx * u and the response y = sy * v of a base data set (the
# numbers below, repeated in RegressionClass_test.cpp) and predicts at x = ox + sx * u0.
#   quad: 12 observations of two inputs, full quadratic (1, x1, x2, x1^2, x2^2, x1 x2).
#   rise: y = 2 + 3 u on u = 1..8, a straight line; fall: y = 50 - 5 u; both order 1 with intercept.
u1 <- c(-1, 1, -1, 1, 0, 0, -1, 1, 0, 0.5, -0.5, 0.25)
u2 <- c(-1, -1, 1, 1, 0, -1, 0, 0, 1, 0.5, 0.25, -0.75)
v <- c(3.1, 5.2, 4.0, 9.7, 4.4, 3.9, 3.3, 6.8, 5.5, 5.9, 4.1, 4.2)
p1 <- c(0.3, -0.8, 1.2)
p2 <- c(-0.2, 0.9, 1.1)
line_u <- 1:8
line_p <- c(10, 0, 4.5)
scales <- c(1e-12, 1e-9, 1e-6, 1e-3, 1, 1e3, 1e6)
cases <- list()
for (s in scales) {
  cases[[length(cases) + 1]] <- list(sx = s, ox = 0, sy = s)
  cases[[length(cases) + 1]] <- list(sx = s, ox = 0, sy = 1)
  cases[[length(cases) + 1]] <- list(sx = 1, ox = 0, sy = s)
}
cases[[length(cases) + 1]] <- list(sx = 1, ox = 1000, sy = 1)
cases[[length(cases) + 1]] <- list(sx = 1e-9, ox = 1e-7, sy = 1e-9)
fmt <- function(x) sprintf("%.17g", x)
cat("model,sx,ox,sy,pred1,pred2,pred3\n")
for (c in cases) {
  x1 <- c$ox + c$sx * u1; x2 <- c$ox + c$sx * u2; y <- c$sy * v
  fit <- lm(y ~ x1 + x2 + I(x1^2) + I(x2^2) + I(x1 * x2))
  stopifnot(!any(is.na(coef(fit))))
  pr <- predict(fit, data.frame(x1 = c$ox + c$sx * p1, x2 = c$ox + c$sx * p2))
  cat(paste(c("quad", fmt(c$sx), fmt(c$ox), fmt(c$sy), fmt(pr)), collapse = ","), "\n", sep = "")
  for (kind in c("rise", "fall")) {
    x <- c$ox + c$sx * line_u
    y <- c$sy * (if (kind == "rise") 2 + 3 * line_u else 50 - 5 * line_u)
    fit <- lm(y ~ x)
    pr <- predict(fit, data.frame(x = c$ox + c$sx * line_p))
    cat(paste(c(kind, fmt(c$sx), fmt(c$ox), fmt(c$sy), fmt(pr)), collapse = ","), "\n", sep = "")
  }
}
