# Reference of the regression window's ridge ("Регуляризация") on polynomials of one input that lies
# far from 0 against its spread (regression/tests/ridge_test.cpp): x = offset + u with u in [-1, 1],
# at the offsets 0, 10^4 and 10^5. The window's ridge is MASS::lm.ridge on the model matrix of the
# input coded z = (x - mean(x)) / sd(x): each coefficient of the polynomial written in z, but the
# constant's, penalised with lambda times the variance (divisor n) of its coded column.
# Reproduce with:  Rscript r_ridge_far_reference.R > r_ridge_far_reference.txt   (R 4.2.2, MASS 7.3-58.2)
# Per site and factor lambda, the fitted values of:
#   cubic      b0 b1 b1,1 b1,1,1: lm.ridge(y ~ cbind(z, z^2, z^3));
#   quadratic  b0 b1 b1,1:        lm.ridge(y ~ cbind(z, z^2));
#   gapped     b0 b1 b1,1,1 (no square term): not a polynomial in z of its own terms, so not an
#     lm.ridge model: its span is 1, z and h = 3 m s^2 z^2 + s^3 z^3 (x^3 less its part in 1 and x;
#     m = mean(x), s = sd(x)), and the polynomial a0 + a1 z + a3 h has the coefficients a1, 3 m s^2 a3
#     and s^3 a3 in z, z^2 and z^3. The penalised normal equations of (a0, a1, a3), solved directly.
library(MASS)
g <- function(x) paste(sprintf("%.17g", x), collapse = " ")
set.seed(110)
n <- 30
u <- round(runif(n, -1, 1), 3)
y <- round(20 + 3 * u - 2 * u^2 + 0.8 * u^3 + rnorm(n, 0, 0.05), 4)
vn <- function(v) mean((v - mean(v))^2)
for (offset in c(0, 1e4, 1e5)) {
  x <- offset + u
  cat("site", g(offset), "\n")
  cat("x", g(x), "\n")
  cat("y", g(y), "\n")
  m <- mean(x)
  s <- sd(x)
  z <- (x - m) / s
  for (lambda in c(1e-6, 0.5)) {
    cat("lambda", g(lambda), "\n")
    for (model in list(list(name = "cubic", Z = cbind(z, z^2, z^3)), list(name = "quadratic", Z = cbind(z, z^2)))) {
      q <- coef(lm.ridge(y ~ model$Z, lambda = lambda))
      cat("fit", model$name, g(cbind(1, model$Z) %*% q), "\n")
    }
    h <- 3 * m * s^2 * z^2 + s^3 * z^3
    X <- cbind(1, z, h)
    P <- diag(c(0, lambda * vn(z), lambda * (vn(z^2) * (3 * m * s^2)^2 + vn(z^3) * s^6)))
    a <- solve(t(X) %*% X + P, t(X) %*% y)
    cat("fit", "gapped", g(X %*% a), "\n")
  }
}
cat("end\n")
