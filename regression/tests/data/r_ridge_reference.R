# Reference of the regression window's ridge ("Регуляризация") at offsets and scales of the data
# (regression/tests/ridge_test.cpp): MASS::lm.ridge, which centres and scales the regressors to unit
# mean square and leaves the intercept free.
# Reproduce with:  Rscript r_ridge_reference.R > r_ridge_reference.txt   (R 4.2.2, MASS 7.3-58.2)
# One set of 30 observations u1, u2, y0 is written at five sites: x = offset + scale u and
# y = yoffset + yscale y0 (natural, kelvin 300 +- 0.5, Unix time stamps in seconds, concentrations
# near 1e-6, a response near 1e6). Per site and ridge factor lambda:
#   linear: lm.ridge(y ~ x1 + x2): its coefficients (intercept first) and fitted values;
#   quadratic (sites with "quadratic"): the terms x1, x2, x1^2, x1 x2, x2^2 of the inputs
#     standardised ((x - mean) / sd), lm.ridge on them: the fitted values (the same model in any
#     coding of the inputs, so the window's fit in the inputs as given has these predictions).
library(MASS)
g <- function(x) paste(sprintf("%.17g", x), collapse = " ")
set.seed(99)
n <- 30
u1 <- round(runif(n, -1, 1), 3)
u2 <- round(runif(n, -1, 1), 3)
y0 <- round(5 + 3 * u1 - 2 * u2 + 0.8 * u1^2 + 0.5 * u1 * u2 + rnorm(n, 0, 0.4), 3)
sites <- list(
  list(name = "natural", x1 = c(0, 1), x2 = c(0, 1), y = c(0, 1), quadratic = TRUE),
  list(name = "kelvin", x1 = c(300, 0.5), x2 = c(300, 0.5), y = c(0, 1), quadratic = TRUE),
  list(name = "timestamps", x1 = c(1.7e9, 86400), x2 = c(1.7e9 + 3600, 43200), y = c(0, 1), quadratic = FALSE),
  list(name = "concentrations", x1 = c(1e-6, 4e-7), x2 = c(2e-6, 5e-7), y = c(0, 1), quadratic = TRUE),
  list(name = "bigresponse", x1 = c(20, 5), x2 = c(-3, 2), y = c(1e6, 1), quadratic = TRUE))
for (s in sites) {
  x1 <- s$x1[1] + s$x1[2] * u1
  x2 <- s$x2[1] + s$x2[2] * u2
  y <- s$y[1] + s$y[2] * y0
  cat("site", s$name, "\n")
  cat("x1", g(x1), "\n")
  cat("x2", g(x2), "\n")
  cat("y", g(y), "\n")
  for (lambda in c(1e-6, 0.5)) {
    fit <- lm.ridge(y ~ x1 + x2, lambda = lambda)
    b <- coef(fit)
    cat("lambda", g(lambda), "\n")
    cat("linearcoef", g(b), "\n")
    cat("linearfit", g(cbind(1, x1, x2) %*% b), "\n")
    if (s$quadratic) {
      z1 <- (x1 - mean(x1)) / sd(x1)
      z2 <- (x2 - mean(x2)) / sd(x2)
      Z <- cbind(z1, z2, z1^2, z1 * z2, z2^2)
      q <- coef(lm.ridge(y ~ Z, lambda = lambda))
      cat("quadraticfit", g(cbind(1, Z) %*% q), "\n")
    }
  }
}
cat("end\n")
